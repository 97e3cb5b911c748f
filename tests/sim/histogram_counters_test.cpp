#include "sim/histogram_counters.h"

#include "sim/chip_model.h"
#include "sim/sim_clock.h"
#include "support/neutral_colour.h"

#include <gtest/gtest.h>

#include <vector>

namespace c812::sim {
namespace {

// Channel 0 shows a 64 x 32 frame buffer: the left half black, the right half white.
class HistogramCountersTest : public ::testing::Test {
  protected:
    HistogramCountersTest() {
        test::program_neutral_colour(chip, 0);
        chip.write(0x04, 0x0A, 2, 64);
        chip.write(0x04, 0x0E, 2, 32 + 1);
        chip.write(0x0B, 0x08, 4, 0x100000);
        chip.write(0x0B, 0x28, 1, 1);
        std::vector<std::uint8_t> line(64 * 4, 0);
        std::fill(line.begin() + 32 * 4, line.end(), 0xFF);
        for (std::uint32_t y = 0; y < 32; ++y)
            chip.ddr().write(0x100000 + y * 512, line);
    }
    std::vector<std::uint32_t> bins(int channel) {
        std::vector<std::uint32_t> b;
        for (int k = 0; k < 8; ++k)
            b.push_back(chip.read(0x1B, HistogramCounters::kFirstBin[channel] + k, 1));
        return b;
    }

    ManualClock clock;
    ChipModel chip{clock,
                   {builtin_timing("1920x1080p60"), std::nullopt, std::nullopt, std::nullopt}};
};

TEST_F(HistogramCountersTest, BinsCountTheLumaOfTheShownPictureScaledByTheCode) {
    EXPECT_EQ(bins(0), std::vector<std::uint32_t>(8, 0)); // counters off
    chip.write(0x05, 0x47, 1, 16 + 10);                   // 1024 pixels a bin, shifted by 4
    EXPECT_EQ(bins(0), (std::vector<std::uint32_t>{64, 0, 0, 0, 0, 0, 0, 64}));
    // The 1024 pixels of a bin no longer fit the one-byte register at this code, and it holds 255
    // instead of wrapping to 0.
    chip.write(0x05, 0x47, 1, 16 + 14);
    EXPECT_EQ(bins(0)[0], 255u); // saturates
    EXPECT_EQ(bins(1), std::vector<std::uint32_t>(8, 0));
}

TEST_F(HistogramCountersTest, ANewPictureGivesNewBins) {
    chip.write(0x05, 0x47, 1, 16 + 10);
    EXPECT_EQ(bins(0)[7], 64u);
    // Memory written through the chip's memory port: the whole buffer mid grey.
    chip.write(0x00, 0x26, 4, 0x100000);
    for (int y = 0; y < 32; ++y) {
        // The address is set for each line because the pixels fill only half of the pitch.
        chip.write(0x00, 0x26, 4, static_cast<std::uint32_t>(0x100000 + y * 512));
        for (int i = 0; i < 64 * 4; ++i)
            chip.write(0x00, 0x2A, 1, 0x80);
    }
    // Luma 0x80 falls into bin 128 / 32 = 4, and all 2048 pixels shifted by 4 give 128.
    EXPECT_EQ(bins(0), (std::vector<std::uint32_t>{0, 0, 0, 0, 128, 0, 0, 0}));
}

} // namespace
} // namespace c812::sim
