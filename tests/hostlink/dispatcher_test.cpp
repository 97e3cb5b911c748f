/*
 * Sends eight-byte command frames through the line intake and checks what each one does: the text
 * printed back, the values stored, the chip accesses traced and whether the timer flag was
 * cleared. Byte 2 of a frame picks the group and byte 3 the function; the operands follow, called
 * b4, b5 and b6 here. The fixture opens the chip and writes defaults before each test, and the
 * tests read and preset the dispatcher's state through the global g. Two tables drive the
 * parameterized tests, one for replies and timer restarts, one for window values.
 */
#include "hostlink/dispatcher.h"

#include "core/timer.h"
#include "hostlink/framing.h"
#include "support/fake_chip.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DispatcherTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        // Dropped last, so that the checks see only what the command under test caused and not the
        // output of the two setup steps.
        forget_output();
    }

    // The frame as the host sends it, through the line intake.
    std::string command(const std::string& line) {
        console.send(line);
        Communicate_Device_RW();
        return console.take_out();
    }
};

struct FollowUpCase {
    const char* name;
    std::string line;
    std::string out;
    bool timer_restart;
};

class FollowUpTest : public DispatcherTest, public ::testing::WithParamInterface<FollowUpCase> {};

TEST_P(FollowUpTest, RepliesAndTimerRestartByGroup) {
    const FollowUpCase& c = GetParam();
    // Preset to 1 because a restart clears the flag: 0 afterwards proves a restart, and 1 proves
    // that none took place.
    g.Time_Up = 1;
    EXPECT_EQ(command(c.line), c.out);
    EXPECT_EQ(g.Time_Up, c.timer_restart ? 0 : 1);
}

// Reply and restart are decided separately, and an exception can hang on the function or even on
// b4. In group 0x6B function 8 leaves the timer alone while 9 restarts it; in group 0x80 function
// 42 acknowledges with b4 = 6 but stays silent with b4 = 0.
const FollowUpCase kFollowUps[] = {
    {"QueryReplies", frame(0x69, 35), reply(0x01, 0x01, 0x5F, 0x00), true},
    {"SettingGetsNoReply", frame(0x6B, 4, 1), "", true},
    {"GroupWithoutHandlerInTheTable", frame(0x6F, 0), "", true},
    {"Group72", frame(0x72, 1), "", true},
    {"UnlistedFunctionOfAListedGroup", frame(0x6C, 99), "", true},
    {"UnknownGroupIsAcknowledgedOnly", frame(0x6A, 0), kAck, false},
    {"GroupFFIsAcknowledgedOnly", frame(0xFF, 1), kAck, false},
    {"ChannelSelectionDoesNotRestart", frame(0x6B, 8, 1), "", false},
    {"ChannelQueryRestarts", frame(0x6B, 9), reply(0x01, 0, 0, 0), true},
    {"InputSignalFormatDoesNotRestart", frame(0x80, 12), "", false},
    {"OtherDisplaySettingsRestart", frame(0x80, 14), "", true},
    {"CrossFadeAcknowledges", frame(0x76, 18, 2), kAck, true},
    {"AlphaSettingGetsNoReply", frame(0x76, 28, 0x40), "", true},
    {"ContrastSetAllAcknowledges", frame(0x80, 42, 6), kAck, true},
    {"ContrastSettingGetsNoReply", frame(0x80, 42, 0, 100), "", true},
    {"SourceInputNeverRestarts", frame(0x73, 1), reply(0x01, 0xFF, 0xFF, 0x00), false},
    {"SourceInputSettingNeverRestarts", frame(0x73, 44, 0), "", false},
    // Eight-byte frames are too short for the long frames: refused, yet acknowledged.
    {"BlockWriteAcknowledges", frame(0xF0, 0),
     std::string("Task_BlockWrite: line of 25 characters, 103 expected, nothing changed\n") + kAck,
     true},
    {"FastSyncAcknowledges", frame(0xF1, 0),
     std::string("Task_Fast_Sync: line of 25 characters, 205 expected, nothing changed\n") + kAck,
     true},
    {"FastSyncInputAcknowledges", frame(0xF2, 0),
     std::string("Task_Fast_Sync_Input_Param: line of 25 characters, 53 expected, nothing "
                 "changed\n") +
         kAck,
     true},
};

// The case names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Groups, FollowUpTest, ::testing::ValuesIn(kFollowUps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, ARestartMovesTheNextTickTwoSecondsAfterTheCommand) {
    Reset_Timer_Sign();
    clock.advance(1500000);
    // Sent 1.5 s into the running period. Without a restart the tick would come 0.5 s later; with
    // one, the flag is still 0 after 1.9 s and turns 1 at exactly 2.0 s.
    command(frame(0x6B, 4, 0));
    clock.advance(1900000);
    EXPECT_EQ(g.Time_Up, 0);
    clock.advance(100000);
    EXPECT_EQ(g.Time_Up, 1);
}

TEST_F(DispatcherTest, DebugWriteAcknowledgesFirstThenWritesRaw) {
    FakeChip chip;
    std::size_t printed_at_write = 0;
    // Records how much had been printed at the moment of the chip write. A length equal to the
    // acknowledgement's shows that the reply went out before the write, which the final output
    // alone could not tell.
    chip.on_write = [&](int, int, int, std::uint32_t) { printed_at_write = console.out.size(); };
    use_devices(chip);
    open_chip();
    // Empties the trace after the second open_chip, so that the exact list below holds nothing but
    // the command's own accesses.
    take_trace();
    g.PM_CHANNEL = 1;
    console.send(frame(0x69, 0, 0x05, 0x10, 0x7E));
    Communicate_Device_RW();
    EXPECT_EQ(console.out, kAck);
    EXPECT_EQ(printed_at_write, std::string(kAck).size());
    EXPECT_THAT(take_trace(), ElementsAre("S 05", "W 05 10 1 0000007E"));
}

TEST_F(DispatcherTest, DebugWriteOtherFunctionsWriteNothing) {
    EXPECT_EQ(command(frame(0x69, 2, 0x05, 0x10, 0x7E)), "");
    EXPECT_THAT(take_trace(), IsEmpty());
}

struct StoreCase {
    const char* name;
    int group;
    int function;
    int b4;
    // Pointer to a member array with one element per channel, which lets one test body check every
    // window field through g.*c.field.
    int (ParamStore::*field)[2];
    int value; // for b5 = 0xF6, b6 = 0xFF
};

class StoreOnlyTest : public DispatcherTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreOnlyTest, StoresOnTheCurrentChannelWithoutChipAccess) {
    const StoreCase& c = GetParam();
    g.PM_CHANNEL = 1;
    // Kept to show that the write to channel 1 leaves channel 0 as it was.
    int other = (g.*c.field)[0];
    EXPECT_EQ(command(frame(c.group, c.function, c.b4, 0xF6, 0xFF)), "");
    EXPECT_EQ((g.*c.field)[1], c.value);
    EXPECT_EQ((g.*c.field)[0], other);
    EXPECT_THAT(take_trace(), IsEmpty());
}

// The value arrives low byte first: 0xF6 and 0xFF give 0xFFF6. The scale starts take it as a
// signed 16-bit number, so -10; the widths, heights and zoom starts keep 65526. Here b4 selects
// the field, from 0 for width to 3 for vertical start.
const StoreCase kStores[] = {
    {"ScaleWidth", 0x6C, 6, 0, &ParamStore::PM_OWIN_HW, 0xFFF6},
    {"ScaleHeight", 0x6C, 6, 1, &ParamStore::PM_OWIN_VW, 0xFFF6},
    {"ScaleHStartIsSigned", 0x6C, 6, 2, &ParamStore::PM_OWIN_HST, -10},
    {"ScaleVStartIsSigned", 0x6C, 6, 3, &ParamStore::PM_OWIN_VST, -10},
    {"ZoomWidth", 0x6D, 2, 0, &ParamStore::PM_IWIN_HW, 0xFFF6},
    {"ZoomHeight", 0x6D, 2, 1, &ParamStore::PM_IWIN_VW, 0xFFF6},
    {"ZoomHStartIsUnsigned", 0x6D, 2, 2, &ParamStore::PM_IWIN_HST, 0xFFF6},
    {"ZoomVStartIsUnsigned", 0x6D, 2, 3, &ParamStore::PM_IWIN_VST, 0xFFF6},
};

INSTANTIATE_TEST_SUITE_P(Windows, StoreOnlyTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, AStoredNegativeStartReadsBackAsItsTwoBytes) {
    command(frame(0x6C, 6, 2, 0xF6, 0xFF));
    EXPECT_EQ(g.PM_OWIN_HST[0], -10);
    // Function 1 reads back what function 6 stored. The reply repeats selector 2 and then gives
    // -10 as 0xF6, 0xFF, the same low-byte-first order in which it was sent.
    EXPECT_EQ(command(frame(0x6C, 1, 2)), reply(0x01, 0x02, 0xF6, 0xFF));
}

TEST_F(DispatcherTest, StoreOnlyWithAnotherSelectorStoresNothing) {
    ParamStore before = g;
    // Selectors 5 and 7 lie outside 0 to 3. The fields checked below belong to selectors 0 and 3,
    // where a fallback to the first or last selector would leave 0x1234.
    command(frame(0x6C, 6, 5, 0x34, 0x12));
    command(frame(0x6D, 2, 7, 0x34, 0x12));
    EXPECT_EQ(g.PM_OWIN_HW[0], before.PM_OWIN_HW[0]);
    EXPECT_EQ(g.PM_IWIN_HW[0], before.PM_IWIN_HW[0]);
    EXPECT_EQ(g.PM_IWIN_VST[0], before.PM_IWIN_VST[0]);
}

TEST_F(DispatcherTest, NoSignalBlackIsStoredForTheCurrentChannel) {
    g.PM_CHANNEL = 1;
    EXPECT_EQ(command(frame(0x73, 44, 0)), "");
    EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[1], 0);
    EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[0], 1);
    EXPECT_THAT(take_trace(), IsEmpty());
}

TEST_F(DispatcherTest, ChannelAndOutputSelection) {
    command(frame(0x6B, 8, 1));
    EXPECT_EQ(g.PM_CHANNEL, 1);
    command(frame(0x6B, 4, 1));
    EXPECT_EQ(g.PM_OUTPUT_CHANNEL, 1);
    EXPECT_EQ(command(frame(0x6B, 5)), reply(0x01, 0x01, 0, 0));
}

TEST_F(DispatcherTest, ANonChannelIsRefused) {
    // Starting from both channels shows that a refusal keeps the current one rather than falling
    // back to a fixed one. The per-channel arrays have two elements, so a stored 2 or 255 would
    // index past their end.
    for (int previous : {0, 1}) {
        g.PM_CHANNEL = previous;
        for (int b4 : {2, 0xFF}) {
            g.Time_Up = 1;
            std::string out = command(frame(0x6B, 8, b4));
            EXPECT_EQ(g.PM_CHANNEL, previous);
            // A refusal prints exactly one line, which contains the rejected value in decimal, 255
            // for 0xFF, and it does not restart the timer.
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_THAT(out, ::testing::HasSubstr(std::to_string(b4))) << out;
            EXPECT_EQ(g.Time_Up, 1);
        }
    }
}

} // namespace
} // namespace c812::test
