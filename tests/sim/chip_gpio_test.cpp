/*
 * Checks the chip's GPIO block by writing its register rows through ChipModel and looking at the
 * resulting pin levels. Each row has one bit per pin, so byte offset n in a row covers pins 8n to
 * 8n+7. The fixture registers itself as a pin listener and collects the callbacks, which lets a
 * test compare their order and the levels visible during each one.
 */
#include "sim/chip_gpio.h"

#include "sim/chip_model.h"
#include "sim/sim_clock.h"

#include <gtest/gtest.h>
#include <vector>

namespace c812::sim {
namespace {

constexpr int kBank = ChipGpio::kBank;

class ChipGpioTest : public ::testing::Test, public PinListener {
  protected:
    void SetUp() override { chip.gpio().add_listener(*this); }

    // Asks for the partner's level during the callback itself; reading it after the write could
    // not show whether both pins had been updated before the first notification.
    void pin_changed(int pin, bool level) override {
        // Pins 8 and 9 share a write below: the partner shows its new level.
        changes.push_back({pin, level, chip.gpio().level(pin == 8 ? 9 : 8)});
    }

    struct Change {
        int pin;
        bool level;
        bool partner;
        bool operator==(const Change&) const = default;
    };

    // Declared before chip, which is constructed with a reference to it.
    ManualClock clock;
    ChipModel chip{clock};
    std::vector<Change> changes;
};

// 0x0B makes 16, 17 and 19 outputs, and 0x3A sets the output bits of 17, 19, 20 and 21. Pin 19
// drops out as special function, so bits 1, 4 and 5 remain: 0x32.
TEST_F(ChipGpioTest, InputRowReadsWhatIsOnEachPin) {
    chip.gpio().drive_externally(20, true);
    chip.gpio().drive_externally(21, true);
    chip.write(kBank, ChipGpio::kDirectionRow + 2, 1, 0x0B); // pins 16, 17, 19
    chip.write(kBank, ChipGpio::kOutputRow + 2, 1, 0x3A);    // 17, 19 high; 20, 21 not driven
    chip.write(kBank, ChipGpio::kSpecialFunctionRow + 2, 1, 0x08);
    // 17 driven high, 19 given to its special function, 20 and 21 from the board.
    EXPECT_EQ(chip.read(kBank, ChipGpio::kInputRow + 2, 1), 0x32u);
    EXPECT_TRUE(chip.gpio().is_output(17));
    EXPECT_FALSE(chip.gpio().is_output(19));

    // An output overrides the board's level.
    chip.write(kBank, ChipGpio::kDirectionRow + 2, 1, 0x1B);
    // Pin 20 is now an output driven low, which hides the high level from the board. Pin 21 is
    // still an input, so its bit comes from outside: 0x22.
    chip.write(kBank, ChipGpio::kOutputRow + 2, 1, 0x22);
    EXPECT_EQ(chip.read(kBank, ChipGpio::kInputRow + 2, 1), 0x22u);
    EXPECT_EQ(chip.read(kBank, ChipGpio::kInputRow, 4), 0x00220000u);
}

TEST_F(ChipGpioTest, ListenersSeeEachChangeAfterTheWholeWrite) {
    // Both pins become outputs at the low level they already had, so no change is reported.
    chip.write(kBank, ChipGpio::kDirectionRow + 1, 1, 0x03);
    EXPECT_TRUE(changes.empty());
    chip.write(kBank, ChipGpio::kOutputRow + 1, 1, 0x03);
    // Repeats the same value, which must add no callbacks.
    chip.write(kBank, ChipGpio::kOutputRow + 1, 1, 0x03);
    chip.write(kBank, ChipGpio::kOutputRow + 1, 1, 0x01);
    EXPECT_EQ(changes, (std::vector<Change>{{8, true, true}, {9, true, true}, {9, false, true}}));
}

TEST_F(ChipGpioTest, PulldownIsOnWhileItsBitIsClear) {
    EXPECT_TRUE(chip.gpio().pulldown_enabled(20));
    chip.write(kBank, ChipGpio::kPulldownRow + 2, 1, 0x10);
    EXPECT_FALSE(chip.gpio().pulldown_enabled(20));
    // Pin numbers just outside the range, here and in the next check, give false.
    EXPECT_FALSE(chip.gpio().pulldown_enabled(kGpioPins));
    EXPECT_FALSE(chip.gpio().level(-1));
}

} // namespace
} // namespace c812::sim
