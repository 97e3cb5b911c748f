/*
 * Drives the overlay engine through chip registers and checks its two jobs: filling rectangles in
 * memory and describing the display planes. Fills are judged by the bytes in the memory model and
 * by a busy bit that follows the manual clock. Palettes and plane windows are written to registers
 * and read back decoded, with plane 0 on page 0x02 and plane 1 on page 0x0D.
 */
#include "sim/osd_engine.h"

#include "sim/chip_model.h"
#include "sim/sim_clock.h"

#include <gtest/gtest.h>

namespace c812::sim {
namespace {

class OsdEngineTest : public ::testing::Test {
  protected:
    // A w x h fill of colour at address, pitch 2048 bytes.
    void start_fill(std::uint32_t address, int w, int h, int colour) {
        chip.write(0x00, 0x2E, 1, 16);
        chip.write(0x00, 0x20, 2, static_cast<std::uint32_t>(colour));
        chip.write(0x00, 0x33, 2, static_cast<std::uint32_t>(w - 1));
        chip.write(0x00, 0x35, 2, static_cast<std::uint32_t>(h - 1));
        chip.write(0x00, 0x26, 4, address);
        // Bit 0 starts the fill, so this write must follow the geometry, colour and address.
        chip.write(0x00, 0x1E, 1, 0x21); // inhibit set: the fill runs all the same
    }

    ManualClock clock;
    ChipModel chip{clock};
};

TEST_F(OsdEngineTest, AFillPaintsItsRectangleAndIsBusyForItsSize) {
    start_fill(0xEB00000 + 2048 + 4, 256, 40, 252);
    EXPECT_EQ(chip.osd().fills(), 1);
    EXPECT_EQ(chip.read(0x00, 0x2C, 1) & 1, 1u);
    // The fill covers 256 * 40 = 10240 bytes; the busy bit must hold until one microsecond before
    // the computed end and drop exactly at it.
    clock.advance(256 * 40 / OsdEngine::kFillBytesPerUs - 1);
    EXPECT_EQ(chip.read(0x00, 0x2C, 1) & 1, 1u);
    clock.advance(1);
    EXPECT_EQ(chip.read(0x00, 0x2C, 1) & 1, 0u);
    const DdrMemory& ddr = chip.ddr();
    EXPECT_EQ(ddr.read(0xEB00000 + 2048 + 4), 252);
    EXPECT_EQ(ddr.read(0xEB00000 + 40 * 2048 + 4 + 255), 252); // last line, last pixel
    EXPECT_EQ(ddr.read(0xEB00000 + 2048 + 3), 0);
    EXPECT_EQ(ddr.read(0xEB00000 + 2048 + 4 + 256), 0);
    EXPECT_EQ(ddr.read(0xEB00000 + 41 * 2048 + 4), 0);
}

TEST_F(OsdEngineTest, ControlWritesWithoutAStartBitPaintNothing) {
    chip.write(0x00, 0x1E, 1, 0x20);
    chip.write(0x00, 0x1E, 1, 0xD8);
    EXPECT_EQ(chip.osd().fills(), 0);
    EXPECT_EQ(chip.read(0x00, 0x2C, 1), 0u);
}

TEST_F(OsdEngineTest, EachPlaneLoadsItsOwnPaletteThroughTheDataPort) {
    chip.write(0x02, 0x1C, 1, 0);
    // Each entry takes three bytes, red first, and the index then moves on by itself. 256 entries
    // need 768 bytes, so entry 255 gets bytes 765 to 767.
    for (int i = 0; i < 768; ++i)
        chip.write(0x02, 0x1D, 1, static_cast<std::uint32_t>(i % 251));
    chip.write(0x0D, 0x1C, 1, 5);
    for (std::uint32_t byte : {1u, 2u, 3u})
        chip.write(0x0D, 0x1D, 1, byte);
    EXPECT_EQ(chip.osd().palette(0, 0), (Pixel{2, 1, 0}));
    EXPECT_EQ(chip.osd().palette(0, 255), (Pixel{767 % 251, 766 % 251, 765 % 251}));
    EXPECT_EQ(chip.osd().palette(1, 5), (Pixel{3, 2, 1}));
    EXPECT_EQ(chip.osd().palette(1, 0), (Pixel{0, 0, 0}));
}

TEST_F(OsdEngineTest, PlaneWindowAndKeysAsProgrammed) {
    chip.write(0x0D, 0x09, 1, 0x13);
    chip.write(0x0D, 0x0F, 2, 186);
    chip.write(0x0D, 0x11, 2, 1920);
    chip.write(0x0D, 0x13, 2, 42);
    chip.write(0x0D, 0x15, 2, 1080);
    chip.write(0x0D, 0x17, 4, 0xEE00000);
    chip.write(0x0D, 0x1B, 1, 16);
    chip.write(0x0D, 0x0E, 1, 239);
    const OsdPlane p = chip.osd().plane(1);
    EXPECT_TRUE(p.shown);
    // The decoded position differs from the registers: 186 + 6 = 192 across and 42 - 1 = 41 down.
    EXPECT_EQ(p.raster_x, 192);
    EXPECT_EQ(p.raster_y, 41);
    EXPECT_EQ(p.width, 1920);
    EXPECT_EQ(p.height, 1080);
    EXPECT_EQ(p.start, 0xEE00000u);
    EXPECT_EQ(p.pitch, 2048u);
    EXPECT_EQ(p.transparent[3], 239);
    EXPECT_FALSE(chip.osd().plane(0).shown);
}

} // namespace
} // namespace c812::sim
