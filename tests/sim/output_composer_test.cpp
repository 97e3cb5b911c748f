#include "sim/output_composer.h"

#include "sim/chip_model.h"
#include "sim/sim_clock.h"
#include "support/neutral_colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace c812::sim {
namespace {

// A small raster programmed by hand: active area 64 x 48 from pixel 100 and line 20.
constexpr int kActiveX = 100;
constexpr int kActiveY = 20;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// One frame buffer address for each channel.
constexpr std::uint32_t kBuffer[2] = {0x100000, 0x8100000};
constexpr int kPitchCode = 1; // 512 bytes a line

const Pixel kBlack{0, 0, 0};
const Pixel kBlue{0xFF, 0, 0};

std::array<Signal, kInputPorts> two_signals() {
    return {builtin_timing("1920x1080p60"), builtin_timing("1280x720p60"), std::nullopt,
            std::nullopt};
}

// Memory picture of a channel: every pixel tells its memory position.
Pixel stored_pixel(int channel, int x, int y) {
    // Blue tells the channel (0 or 0x80), green the line and red the column; Pixel lists its
    // components in that order, blue first.
    return {static_cast<std::uint8_t>(channel * 0x80), static_cast<std::uint8_t>(y),
            static_cast<std::uint8_t>(x)};
}

class OutputComposerTest : public ::testing::Test {
  protected:
    OutputComposerTest() {
        raster(0);
        for (int c = 0; c < 2; ++c)
            test::program_neutral_colour(chip, c);
        for (int c = 0; c < 2; ++c)
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const Pixel p = stored_pixel(c, x, y);
                    const std::uint8_t bytes[4] = {p.blue, p.green, p.red, 0};
                    chip.ddr().write(kBuffer[c] + static_cast<std::uint32_t>(y * 512 + x * 4),
                                     bytes);
                }
    }

    void raster(int output) {
        // The second output's register pages lie 11 above the first's, so page 0x01 becomes 0x0C
        // and 0x03 becomes 0x0E.
        const int timing = 0x01 + 11 * output;
        const int active = 0x03 + 11 * output;
        chip.write(timing, 0x0A, 2, 198);
        chip.write(timing, 0x0C, 2, 98);
        chip.write(active, 0x08, 2, kActiveX);
        chip.write(active, 0x0A, 2, kActiveX + kWidth);
        chip.write(active, 0x0C, 2, kActiveY - 5);
        chip.write(active, 0x0E, 2, kActiveY + kHeight - 5);
    }

    // The channel's window of w x h memory pixels at (x, y) of the active area.
    void window(int channel, int x, int y, int w, int h) {
        const int display = 0x04 + 11 * channel;
        const int memory = 0x0B + 11 * channel;
        chip.write(display, 0x08, 2, static_cast<std::uint32_t>(kActiveX + x));
        chip.write(display, 0x0A, 2, static_cast<std::uint32_t>(w));
        chip.write(display, 0x0C, 2, static_cast<std::uint32_t>(kActiveY + y - 4));
        chip.write(display, 0x0E, 2, static_cast<std::uint32_t>(h + 1));
        chip.write(memory, 0x08, 4, kBuffer[channel]);
        chip.write(memory, 0x28, 1, kPitchCode);
    }

    // Each call composes afresh from the current registers, so a test can change one register and
    // compare again.
    Image output1() { return OutputComposer(chip).compose(0); }

    // The clock is declared before the chip because the chip's initializer uses it.
    ManualClock clock;
    ChipModel chip{clock, two_signals()};
};

TEST_F(OutputComposerTest, TheActiveAreaComesFromTheTimingRegisters) {
    const Image image = output1();
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    EXPECT_FALSE(OutputComposer(chip).running(1));
    // An active area that ends where it begins has no width, and the output then counts as not
    // running.
    chip.write(0x03, 0x0A, 2, kActiveX);
    EXPECT_FALSE(OutputComposer(chip).running(0));
}

TEST_F(OutputComposerTest, AWindowShowsItsFrameBufferAtItsDisplayStartOverTheBackground) {
    chip.write(0x05, 0x40, 3, 0x0000FF);
    window(0, 8, 4, 32, 24);
    const Image image = output1();
    EXPECT_EQ(image.at(8, 4), stored_pixel(0, 0, 0));
    EXPECT_EQ(image.at(39, 27), stored_pixel(0, 31, 23));
    EXPECT_EQ(image.at(7, 4), kBlue);
    EXPECT_EQ(image.at(40, 4), kBlue);
    EXPECT_EQ(image.at(8, 28), kBlue);
    // The area outside the windows follows its alpha once the mixer takes the alphas.
    chip.write(0x00, 0x72, 1, 1);
    chip.write(0x00, 0x74, 2, 32);
    chip.write(0x00, 0x76, 2, 64);
    // Alpha 32 of 64 halves the blue: 255 * 32 / 64 is 127, or 0x7F. The window keeps its full
    // alpha of 64.
    EXPECT_EQ(output1().at(0, 0), (Pixel{0x7F, 0, 0}));
    EXPECT_EQ(output1().at(8, 4), stored_pixel(0, 0, 0));
}

TEST_F(OutputComposerTest, UpScalersStretchTheMemoryPictureNearestNeighbour) {
    window(0, 0, 0, 16, 48);
    chip.write(0x04, 0x3E, 1, 0x47);
    // The step is in 1/65536 of a memory pixel and maps the 63 gaps between output pixels onto 15
    // between memory pixels, here 15604. Output pixel 32 lands at 32 * 15604 / 65536 = 7.62 and
    // takes memory pixel 8, so positions are rounded, not cut off.
    chip.write(0x04, 0x41, 2, 15 * 65536 / 63 + 1); // 16 -> 64 pixels
    chip.write(0x04, 0x43, 1, 0x47);
    chip.write(0x04, 0x46, 2, 11 * 65536 / 47 + 1); // 12 -> 48 lines
    chip.write(0x04, 0x0C, 2, kActiveY - 6);        // the line buffer's two more lines
    chip.write(0x04, 0x0E, 2, 48 + 3);
    const Image image = output1();
    EXPECT_EQ(image.at(0, 0), stored_pixel(0, 0, 0));
    EXPECT_EQ(image.at(63, 47), stored_pixel(0, 15, 11));
    EXPECT_EQ(image.at(4, 4), stored_pixel(0, 1, 1));
    EXPECT_EQ(image.at(32, 24), stored_pixel(0, 8, 6));
}

TEST_F(OutputComposerTest, MirrorAndANegativePitchFlipThePicture) {
    window(0, 0, 0, 64, 48);
    // The start moves to the last line and the pitch code becomes 0xFF, read as -1, so each output
    // line steps back 512 bytes.
    chip.write(0x0B, 0x08, 4, kBuffer[0] + 47 * 512);
    chip.write(0x0B, 0x28, 1, 0x100 - kPitchCode);
    chip.write(0x01, 0x23, 1, 1);
    const Image image = output1();
    EXPECT_EQ(image.at(0, 0), stored_pixel(0, 63, 47));
    EXPECT_EQ(image.at(63, 47), stored_pixel(0, 0, 0));
    // Both axes count down: 63 - 10 = 53 and 47 - 5 = 42.
    EXPECT_EQ(image.at(10, 5), stored_pixel(0, 53, 42));
}

class TwoWindowsTest : public OutputComposerTest {
  protected:
    TwoWindowsTest() {
        raster(1); // channel 1's timing copy runs with output 1
        window(0, 0, 0, 64, 48);
        window(1, 32, 24, 16, 12);
        chip.write(0x00, 0x72, 1, 1);
        chip.write(0x00, 0x74, 2, 0x40);
        chip.write(0x00, 0x76, 2, 0x40);
        // The high byte is channel 1's alpha, the low byte channel 0's. Register 0x78 serves
        // channel 1 alone and 0x7A the overlap, so 0x4000 shows channel 1 in full.
        chip.write(0x00, 0x78, 2, 0x4000);
        chip.write(0x00, 0x7A, 2, 0x4000);
    }
};

TEST_F(TwoWindowsTest, TheOverlapMixesBothChannelsByItsAlphas) {
    EXPECT_EQ(output1().at(32, 24), stored_pixel(1, 0, 0));
    EXPECT_EQ(output1().at(31, 24), stored_pixel(0, 31, 24));
    chip.write(0x00, 0x7A, 2, 0x2020);
    const Pixel p0 = stored_pixel(0, 40, 30);
    const Pixel p1 = stored_pixel(1, 8, 6);
    // Two halves of 0x20 give blue 0 + 64, green 15 + 3 and red 20 + 4.
    EXPECT_EQ(output1().at(40, 30), (Pixel{static_cast<std::uint8_t>(p0.blue / 2 + p1.blue / 2),
                                           static_cast<std::uint8_t>(p0.green / 2 + p1.green / 2),
                                           static_cast<std::uint8_t>(p0.red / 2 + p1.red / 2)}));
    // Channel 1 outside the overlap: nothing of it left at alpha 0.
    window(0, 0, 0, 32, 48);
    EXPECT_EQ(output1().at(40, 30), stored_pixel(1, 8, 6));
    chip.write(0x00, 0x78, 2, 0);
    EXPECT_EQ(output1().at(40, 30), kBlack);
}

TEST_F(TwoWindowsTest, TheColourKeyShowsWhatLiesBelowTheKeyedPixels) {
    // Channel 1's pixels with red 0..15 (its first sixteen columns) fall in the range.
    chip.write(0x00, 0x6A, 1, 1);
    // Bit 3 turns the key on in the mixer; bit 0 keeps the alphas in use.
    chip.write(0x00, 0x72, 1, 0x09);
    chip.write(0x00, 0x6B, 1, 0x00);
    chip.write(0x00, 0x6C, 1, 0xF0);
    chip.write(0x00, 0x6D, 1, 0xF0);
    chip.write(0x00, 0x6E, 2, 0x4040);
    chip.write(0x00, 0x70, 2, 0);
    const Image keyed = output1();
    EXPECT_EQ(keyed.at(32, 24), stored_pixel(0, 32, 24));
    EXPECT_EQ(keyed.at(47, 35), stored_pixel(0, 47, 35));
    // Keying on the other side.
    chip.write(0x00, 0x6E, 2, 0);
    chip.write(0x00, 0x70, 2, 0x4040);
    EXPECT_EQ(output1().at(32, 24), stored_pixel(1, 0, 0));
    chip.write(0x00, 0x72, 1, 0x01); // key off in the mixer
    chip.write(0x00, 0x70, 2, 0);
    // With both key alphas at zero channel 1 still shows, so the overlap alphas decide again once
    // the key is off.
    EXPECT_EQ(output1().at(32, 24), stored_pixel(1, 0, 0));
}

// Only the forced background stands in for the picture; a channel that
// lost its signal without it shows what its buffers still hold.
TEST_F(TwoWindowsTest, AForcedChannelShowsItsBackgroundAndAnUnforcedOneItsMemory) {
    chip.write(0x10, 0x40, 3, 0x0000FF);
    chip.write(0x10, 0x43, 1, 0x81);
    EXPECT_EQ(output1().at(32, 24), kBlue);
    chip.set_input(1, std::nullopt);
    EXPECT_EQ(output1().at(32, 24), kBlue);
    chip.write(0x10, 0x43, 1, 0x80);
    EXPECT_EQ(output1().at(32, 24), stored_pixel(1, 0, 0));
    EXPECT_EQ(output1().at(0, 0), stored_pixel(0, 0, 0));
}

TEST_F(OutputComposerTest, APlaneCoversTheVideoExceptAtItsTransparentIndexes) {
    window(0, 0, 0, 64, 48);
    chip.write(0x02, 0x1C, 1, 252);
    for (std::uint32_t byte : {0u, 0u, 0xFFu})
        chip.write(0x02, 0x1D, 1, byte);
    chip.write(0x02, 0x09, 1, 0x13);
    // The plane's top left corner lands at (2, 3) of the active area, after its offsets of 6
    // pixels and 1 line.
    chip.write(0x02, 0x0F, 2, kActiveX + 2 - 6);
    chip.write(0x02, 0x11, 2, 10);
    chip.write(0x02, 0x13, 2, kActiveY + 3 + 1);
    chip.write(0x02, 0x15, 2, 5);
    chip.write(0x02, 0x17, 4, 0xEB00000);
    chip.write(0x02, 0x1B, 1, 16);
    chip.write(0x02, 0x0E, 1, 239);
    const std::vector<std::uint8_t> line(10, 239);
    for (std::uint32_t y = 0; y < 5; ++y)
        chip.ddr().write(0xEB00000 + y * 2048, line);
    chip.ddr().write(0xEB00000 + 2048 + 1, 252);
    const Image image = output1();
    EXPECT_EQ(image.at(3, 4), kBlue);
    EXPECT_EQ(image.at(2, 3), stored_pixel(0, 2, 3));
    // Clearing bit 1 hides the plane.
    chip.write(0x02, 0x09, 1, 0x11);
    EXPECT_EQ(output1().at(3, 4), stored_pixel(0, 3, 4));
}

TEST_F(OutputComposerTest, OutputTwoShowsChannelOneOnItsOwnRaster) {
    raster(1);
    chip.write(0x0E, 0x0E, 2, kActiveY + 24 - 5); // half the height
    EXPECT_FALSE(OutputComposer(chip).running(1));
    // A programmed raster alone does not start output 2; this write does, and it also moves
    // channel 1 there.
    chip.write(0x0C, 0x50, 1, 0xF3);
    window(1, 0, 0, 16, 12);
    Image image = OutputComposer(chip).compose(1);
    EXPECT_EQ(image.height, 24);
    EXPECT_EQ(image.at(15, 11), stored_pixel(1, 15, 11));
    EXPECT_EQ(image.at(16, 11), kBlack);
    // Output 1 no longer carries channel 1.
    window(0, 0, 0, 8, 8);
    // Channel 1's 16 x 12 window would cover this pixel if output 1 still showed it.
    EXPECT_EQ(output1().at(9, 9), kBlack);
}

} // namespace
} // namespace c812::sim
