/*
 * Checks the simulated clock synthesizer by toggling its clock, data and strobe lines through the
 * chip's GPIO output row, so the path from register write to pin change to device is covered too.
 * Bits are shifted in first, and a strobe then takes the last 24 as the word from which the
 * dividers and the frequency follow.
 */
#include "sim/clock_synthesizer.h"

#include "sim/board.h"
#include "sim/sim_clock.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

namespace c812::sim {
namespace {

constexpr int kClock = 27, kData = 28, kStrobe = 29;

// Drives synthesizer 2's lines directly through the chip's GPIO rows.
class SynthesizerModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pins 27 to 29: group 3, bits 3 to 5.
        board.chip().write(ChipGpio::kBank, ChipGpio::kDirectionRow + 3, 1, 0x38);
    }
    void drive(int pin, bool high) {
        int reg = ChipGpio::kOutputRow + 3;
        // The register holds eight pins, so the stored value is read first and the other lines
        // keep their levels.
        std::uint32_t bits = board.chip().stored(ChipGpio::kBank, reg);
        std::uint32_t bit = 1u << (pin - 24);
        board.chip().write(ChipGpio::kBank, reg, 1, high ? bits | bit : bits & ~bit);
    }
    // Sends the highest bit first. Data is set before the clock rises, and the clock ends low,
    // ready for the next rising edge.
    void shift(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            drive(kData, ((value >> i) & 1) != 0);
            drive(kClock, true);
            drive(kClock, false);
        }
    }
    void strobe() {
        drive(kStrobe, true);
        drive(kStrobe, false);
    }
    const ClockSynthesizer& synthesizer() const { return board.synthesizer(2); }

    ManualClock clock;
    Board board{clock};
};

struct WordCase {
    std::uint32_t word;
    int reference_divider, multiplier;
    double frequency_hz;
};

class SynthesizerWordTest : public SynthesizerModelTest,
                            public ::testing::WithParamInterface<WordCase> {};

TEST_P(SynthesizerWordTest, ProducesTheFrequencyOfItsDividers) {
    const WordCase& c = GetParam();
    shift(c.word, 24);
    // Shifting alone changes nothing; the word counts from the strobe on.
    EXPECT_FALSE(synthesizer().programmed());
    strobe();
    ASSERT_TRUE(synthesizer().programmed());
    EXPECT_EQ(synthesizer().word(), c.word);
    EXPECT_EQ(synthesizer().reference_divider(), c.reference_divider);
    EXPECT_EQ(synthesizer().multiplier(), c.multiplier);
    EXPECT_NEAR(synthesizer().frequency_hz(), c.frequency_hz, 0.5);
}

// The low seven bits plus 2 give the reference divider, and the nine above them plus 8 the
// multiplier: 0x3E21 holds 33 and 124, hence 35 and 132. The expected frequencies fit 14,318,180
// Hz × 2 × 132 / 35 / 4 = 26,999,996.6 Hz.
INSTANTIATE_TEST_SUITE_P(
    Words, SynthesizerWordTest,
    ::testing::Values(WordCase{0x333E21, 35, 132, 26999996.6}, // 27 MHz
                      WordCase{0x33C8BB, 61, 409, 48001111.6}, // 48 MHz
                      WordCase{0x330201, 3, 12, 28636360.0},   // smallest dividers
                      WordCase{0x33FFC4, 70, 519, 53079538.7}, // largest dividers
                      WordCase{0x323E21, 35, 132, 0.0}),
    [](const auto& info) {
        return "Word" + test::name_hex(info.param.word, 6);
    }); // divider select not by 4

TEST_F(SynthesizerModelTest, NeedsAWholeWordAfterPowerUp) {
    shift(0x3E21, 16);
    // Sixteen bits are too few, so this strobe is ignored, but the bits stay in the register and
    // count towards the next word.
    strobe();
    EXPECT_FALSE(synthesizer().programmed());
    EXPECT_EQ(synthesizer().frequency_hz(), 0.0);
    // The register now holds 24 defined bits: the last ones shifted in.
    shift(0x33, 8);
    strobe();
    EXPECT_EQ(synthesizer().word(), 0x3E2133u);
}

TEST_F(SynthesizerModelTest, TakesDataOnlyOnTheRisingClockEdge) {
    shift(0x333E21, 24);
    // One extra clock pulse with data low shifts the word left and brings in a zero, giving
    // 0x667C42. Had the later high level been taken, the lowest bit would be 1.
    drive(kData, false);
    drive(kClock, true);
    drive(kData, true); // while the clock is high: not taken
    drive(kClock, false);
    strobe();
    EXPECT_EQ(synthesizer().word(), (0x333E21u << 1) & 0xFFFFFF);
    // Other synthesizers on other lines heard nothing.
    EXPECT_FALSE(board.synthesizer(0).programmed());
}

} // namespace
} // namespace c812::sim
