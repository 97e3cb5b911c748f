#include "devices/clock_mux.h"

#include "board_devices.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using Source = sim::ClockMux::Source;

TEST_F(BoardDevicesTest, InitSelectsTheInternalClock) {
    EXPECT_EQ(board->clock_mux().source(), Source::none);
    ADG794_IO_Init();
    EXPECT_EQ(board->clock_mux().source(), Source::internal);
    // Pin 32 (group 4) made an output before pin 31 (group 3), driven low
    // twice, then pin 31 driven high.
    EXPECT_THAT(take_trace(),
                ElementsAre("S 17", "R 17 29 1 00000000", "W 17 29 1 00000000",
                            "R 17 14 1 00000000", "W 17 14 1 00000001", "R 17 28 1 00000000",
                            "W 17 28 1 00000000", "R 17 13 1 00000000", "W 17 13 1 00000080",
                            "R 17 1B 1 00000000", "W 17 1B 1 00000000", "R 17 1B 1 00000000",
                            "W 17 1B 1 00000000", "R 17 1A 1 00000000", "W 17 1A 1 00000080"));
}

TEST_F(BoardDevicesTest, SelectionsSwitchTheSource) {
    ADG794_IO_Init();
    ADG794_Select_Genlock_POCLK();
    EXPECT_EQ(board->clock_mux().source(), Source::genlock);
    EXPECT_FALSE(level(31));
    EXPECT_FALSE(level(32));
    ADG794_Select_Internal_POCLK();
    EXPECT_EQ(board->clock_mux().source(), Source::internal);
    // Every selection drives the control line low before the select line.
    EXPECT_THAT(pins.changes,
                ElementsAre(PinChange{31, true}, PinChange{31, false}, PinChange{31, true}));
}

} // namespace
} // namespace c812::test
