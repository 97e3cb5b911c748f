#include "sim/rotation_engine.h"

#include "sim/chip_model.h"
#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace c812::sim {
namespace {

constexpr std::uint32_t kFrom = 0x200000;
constexpr std::uint32_t kTo = 0x400000;
constexpr int kLength = 5; // pixels of an input line
constexpr int kLines = 3;

// Channel 1's engine with a 5 x 3 frame in its first input buffer: pixel
// (j, i) of line i is (j, i, 0x77, 0).
class RotationEngineTest : public ::testing::Test {
  protected:
    RotationEngineTest() {
        chip.write(0x16, 0x5C, 4, kFrom);
        chip.write(0x16, 0x6C, 4, kTo);
        chip.write(0x16, 0x7C, 1, 1);
        chip.write(0x16, 0x7D, 1, 2);
        chip.write(0x0C, 0x68, 2, kLines);
        chip.write(0x0C, 0x6A, 2, kLength);
        for (int i = 0; i < kLines; ++i)
            for (int j = 0; j < kLength; ++j) {
                const std::uint8_t p[4] = {static_cast<std::uint8_t>(j),
                                           static_cast<std::uint8_t>(i), 0x77, 0};
                chip.ddr().write(kFrom + static_cast<std::uint32_t>(i * 512 + j * 4), p);
            }
    }
    // The pixel at line n, pixel q of the first output buffer.
    std::vector<std::uint8_t> turned(int n, int q) {
        chip.update_frame_buffers();
        return chip.ddr().read(kTo + static_cast<std::uint32_t>(n * 1024 + q * 4), 4);
    }
    std::vector<std::uint8_t> input(int j, int i) {
        return {static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i), 0x77, 0};
    }

    ManualClock clock;
    ChipModel chip{clock};
};

TEST_F(RotationEngineTest, BothDirectionsFillTheOutputFromTheEndOfTheirBlocks) {
    EXPECT_EQ(turned(63, 0), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "off";
    // Counter-clockwise: input column j on line 63 - j, lines in order.
    chip.write(0x0C, 0x67, 1, 3);
    for (int j = 0; j < kLength; ++j)
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(turned(63 - j, i), input(j, i)) << j << "," << i;
    EXPECT_EQ(turned(58, 0), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "filler line";
    // Clockwise: input column j on line j, lines from pixel 63 backwards.
    chip.write(0x0C, 0x67, 1, 1);
    for (int j = 0; j < kLength; ++j)
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(turned(j, 63 - i), input(j, i)) << j << "," << i;
}

TEST_F(RotationEngineTest, ANewInputFrameIsTurnedAgain) {
    chip.write(0x0C, 0x67, 1, 1);
    EXPECT_EQ(turned(2, 63), input(2, 0));
    const std::uint8_t p[4] = {9, 9, 9, 0};
    chip.ddr().write(kFrom + 2 * 4, p);
    EXPECT_EQ(turned(2, 63), (std::vector<std::uint8_t>{9, 9, 9, 0}));
}

} // namespace
} // namespace c812::sim
