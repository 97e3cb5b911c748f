#include "app/main_loop.h"
#include "color/clrm_warp.h"

#include "input/input_check.h"
#include "sim/board_file.h"
#include "support/case_name.h"
#include "support/fake_chip.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> lines_starting(const std::vector<std::string>& trace, const char* start) {
    std::vector<std::string> lines;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                 [start](const std::string& l) { return l.starts_with(start); });
    return lines;
}

// The change bits on a scripted chip: both channels frozen, so every check
// answers "no change" without touching the chip.
class ChangeBitsTest : public SimFixture {
  protected:
    void SetUp() override {
        chip.on_read = [this](int bank, int reg, int) -> std::optional<std::uint32_t> {
            if (bank == 0x17 && reg == 0x7C)
                return status;
            return std::nullopt;
        };
        // A one written to register 78 clears that bit in the status read at 7C and leaves the
        // others: with status 50, writing 40 leaves 10. Without this link the next read in the
        // same pass would still show the bit as set.
        chip.on_write = [this](int bank, int reg, int, std::uint32_t value) {
            if (bank == 0x17 && reg == 0x78)
                status &= ~value;
        };
        use_devices(chip);
        open_chip();
        write_defaults();
        g.PM_FREEZE[0] = g.PM_FREEZE[1] = 1;
        // With Time_Up set, a pass would begin by clearing all four bits instead of polling them,
        // so the polling tests need it at 0.
        g.Time_Up = 0;
        // Opening the chip and writing the defaults leave their own trace, which has to go because
        // the tests compare from the first line on.
        forget_output();
    }

    FakeChip chip;
    std::uint32_t status = 0;
    int last_id[2] = {-1, -1};
};

// The trace is the complete expected output of one pass. The clock still stands at 0 when the pass
// begins, so waited_us is also the time the pass itself spent waiting.
struct ChangeCase {
    const char* name;
    std::uint32_t status;
    bool lock0;
    std::vector<std::string> trace;
    std::int64_t waited_us;
};

class ChangeBitSequenceTest : public ChangeBitsTest,
                              public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeBitSequenceTest, ReadsClearsAndReArms) {
    const ChangeCase& c = GetParam();
    status = c.status;
    g.Lock_Check_Input_1 = c.lock0;
    main_loop_pass(last_id);
    EXPECT_THAT(take_trace(), ElementsAreArray(c.trace));
    EXPECT_EQ(clock.now_us(), c.waited_us);
    // The frozen channels report no change, so a change bit by itself must not leave an
    // identification pending.
    EXPECT_EQ(g.input_CH1_Status, 0);
    EXPECT_EQ(g.input_CH2_Status, 0);
}

// Channel 0 owns bits 40 and 10, channel 1 owns 80 and 20, and the first of each pair is tested
// first. With status 50, the read finds 40 and clears it, a second read finds 10 and clears it,
// register 09 of bank 07 is re-armed, and 40 is cleared once more; this counts as one event and
// costs a single wait of 300000 microseconds. With status 10 the first read finds no 40, a second
// read finds 10, and the final clear repeats 10 instead. A quiet pass makes four reads, one per
// bit, and doesn't wait.
const ChangeCase kChangeCases[] = {
    {"Nothing",
     0x00,
     false,
     {"S 17", "R 17 7C 4 00000000", "R 17 7C 4 00000000", "R 17 7C 4 00000000",
      "R 17 7C 4 00000000"},
     0},
    {"BothBitsOfChannel0AreOneEvent",
     0x50,
     false,
     {"S 17", "R 17 7C 4 00000050", "W 17 78 4 00000040", "R 17 7C 4 00000010",
      "W 17 78 4 00000010", "S 07", "R 07 09 1 00000000", "W 07 09 1 00000001", "S 17",
      "W 17 78 4 00000040", "R 17 7C 4 00000000", "R 17 7C 4 00000000"},
     300000},
    {"OnlyTheSecondBitIsReadTwice",
     0x10,
     false,
     {"S 17", "R 17 7C 4 00000010", "R 17 7C 4 00000010", "W 17 78 4 00000010",
      "R 17 7C 4 00000000", "S 07", "R 07 09 1 00000000", "W 07 09 1 00000001", "S 17",
      "W 17 78 4 00000010", "R 17 7C 4 00000000", "R 17 7C 4 00000000"},
     300000},
    {"Channel1",
     0xA0,
     false,
     {"S 17", "R 17 7C 4 000000A0", "R 17 7C 4 000000A0", "R 17 7C 4 000000A0",
      "W 17 78 4 00000080", "R 17 7C 4 00000020", "W 17 78 4 00000020", "S 12",
      "R 12 09 1 00000000", "W 12 09 1 00000001", "S 17", "W 17 78 4 00000080"},
     300000},
    {"Channel1SecondBit",
     0x20,
     false,
     {"S 17", "R 17 7C 4 00000020", "R 17 7C 4 00000020", "R 17 7C 4 00000020",
      "R 17 7C 4 00000020", "W 17 78 4 00000020", "R 17 7C 4 00000000", "S 12",
      "R 12 09 1 00000000", "W 12 09 1 00000001", "S 17", "W 17 78 4 00000020"},
     300000},
    {"ALockedChannelIsNotPolled",
     0x50,
     true,
     {"S 17", "R 17 7C 4 00000050", "R 17 7C 4 00000050"},
     0},
};

// The case name becomes part of the test name, so it may hold only letters, digits and underscores
// and must be unique in the table.
INSTANTIATE_TEST_SUITE_P(Bits, ChangeBitSequenceTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeBitsTest, TheTickReleasesBothLocksAndChecksBothChannels) {
    g.Time_Up = 1;
    g.Lock_Check_Input_1 = g.Lock_Check_Input_2 = 1;
    g.PM_FREEZE[1] = 0;
    // The check of a further input channel 1's front end does not take: one
    // read of the routing per check.
    g.PM_SEL_INPUT_SUB = 2;
    main_loop_pass(last_id);
    auto trace = take_trace();
    ASSERT_GE(trace.size(), 7u);
    EXPECT_THAT(std::vector(trace.begin(), trace.begin() + 7),
                ElementsAre("S 17", "W 17 78 4 00000040", "W 17 78 4 00000010",
                            "W 17 78 4 00000020", "W 17 78 4 00000080", "S 00",
                            "R 00 01 2 00000000"));
    EXPECT_EQ(g.Time_Up, 0);
    EXPECT_EQ(g.Lock_Check_Input_1, 0);
    EXPECT_EQ(g.Lock_Check_Input_2, 0);
}

// Only channel 1 shows the logo, so channel 0 has to keep -1: the ID 11 belongs to the channel
// whose flag is set.
TEST_F(ChangeBitsTest, TheLogoKeepsSignalId11) {
    g.PM_DIS_LOGO[1] = 1;
    main_loop_pass(last_id);
    EXPECT_EQ(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(g.PM_SIGMODE[1], 11);
}

// Register 09 before and after one call of reset_ISYCT, for the channel under test and for channel
// 1, which genlock can change as well.
struct SyncCase {
    std::uint8_t before;
    int channel;
    int scan_mode;
    int sync_pol;
    int genlock_on;
    int genlock_type;
    std::uint8_t channel1_before;
    std::uint8_t after;
    std::uint8_t channel1_after;
};

class ResetIsyctTest : public ChangeBitsTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(ResetIsyctTest, ReArmsTheScanTypeAndInversion) {
    const SyncCase& c = GetParam();
    int bank = c.channel == 1 ? 0x12 : 0x07;
    chip.store(bank, 0x09, 1, c.before);
    // For channel 1 both values live in the same register, so storing channel1_before there would
    // overwrite the starting value set just above.
    if (c.channel == 0)
        chip.store(0x12, 0x09, 1, c.channel1_before);
    g.PI_SCAN_MODE[c.channel] = c.scan_mode;
    g.PI_SYNC_POL[c.channel] = c.sync_pol;
    g.PM_GENLOCK_ON_OFF = c.genlock_on;
    g.GENLOCK_Type = static_cast<std::uint8_t>(c.genlock_type);
    reset_ISYCT(c.channel);
    EXPECT_EQ(chip.stored(bank, 0x09), c.after);
    EXPECT_EQ(chip.stored(0x12, 0x09), c.channel1_after);
}

// The low two bits are replaced by the scan type, 1 for scan mode 0 and 2 for scan mode 1, and the
// other bits are kept: FF with scan mode 0 gives FD. A set polarity adds 18, so 00 becomes 19.
// With genlock on and type 1, channel 1 also gets 3 in its low bits for scan mode 0 and 2 for scan
// mode 1, so 40 becomes 43 and 43 becomes 42. With either condition absent, channel 1 keeps 40.
INSTANTIATE_TEST_SUITE_P(
    Bits, ResetIsyctTest,
    ::testing::Values(SyncCase{0xFF, 0, 0, 0, 0, 0, 0x00, 0xFD, 0x00},
                      SyncCase{0x00, 0, 1, 0, 0, 0, 0x00, 0x02, 0x00},
                      SyncCase{0x00, 0, 0, 1, 0, 0, 0x00, 0x19, 0x00},
                      SyncCase{0x1B, 0, 1, 0, 0, 0, 0x00, 0x1A, 0x00}, // inversion never cleared
                      SyncCase{0x00, 1, 1, 1, 0, 0, 0x00, 0x1A, 0x1A},
                      // genlock type 1: channel 1 follows the channel's scan mode
                      SyncCase{0x00, 0, 0, 0, 1, 1, 0x40, 0x01, 0x43},
                      SyncCase{0x00, 0, 1, 0, 1, 1, 0x43, 0x02, 0x42},
                      SyncCase{0xFF, 1, 1, 0, 1, 1, 0x00, 0xFE, 0xFE},
                      SyncCase{0x00, 0, 0, 0, 1, 0, 0x40, 0x01, 0x40},
                      SyncCase{0x00, 0, 0, 0, 0, 1, 0x40, 0x01, 0x40}),
    [](const auto& info) {
        // Test names must be unique. The starting value is part of the name because two cases, 00
        // and 1B, are otherwise alike; channel1_before is not, so cases differing only there would
        // collide.
        const SyncCase& c = info.param;
        return "Channel" + name_number(c.channel) + "Scan" + name_number(c.scan_mode) + "Pol" +
               name_number(c.sync_pol) + "Genlock" + name_number(c.genlock_on) +
               name_number(c.genlock_type) + "Was" + name_hex(c.before);
    });

// Identification on the simulated board: 1080p60 on port 0, 720p60 on port 1.
class IdentifyTest : public SimFixture {
  protected:
    // The order of the rows sets the IDs the tests expect: 1080p60 is 0 and 720p60 is 1. Clearing
    // Time_Up makes a pass poll the change bits instead of starting with the tick.
    void SetUp() override {
        open_chip();
        write_defaults();
        load_mode_table({row_1080p60(), row_720p60()});
        g.Time_Up = 0;
        forget_output();
    }

    int last_id[2] = {-1, -1};
};

TEST_F(IdentifyTest, FirstPassAfterStartClearsTheLockedBitsAndIdentifiesBoth) {
    reset();
    start_up();
    g.Lock_Check_Input_1 = g.Lock_Check_Input_2 = 1; // as the channel set-up leaves them
    ASSERT_EQ(g.Time_Up, 1);
    // The result is dropped on purpose: taking the trace empties it, so the next one holds the
    // first pass alone.
    take_trace();
    main_loop_pass(last_id);
    auto trace = take_trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_THAT(std::vector(trace.begin(), trace.begin() + 4),
                ElementsAre("W 17 78 4 00000040", "W 17 78 4 00000010", "W 17 78 4 00000020",
                            "W 17 78 4 00000080"));
    EXPECT_EQ(g.HTotal_Buf_Backup[0], 2200);
    EXPECT_EQ(g.HTotal_Buf_Backup[1], 1650);
    EXPECT_EQ(g.PM_SIGMODE[0], 0);
    EXPECT_EQ(g.PM_SIGMODE[1], 1);
    EXPECT_THAT(last_id, ElementsAre(0, 1));
}

// Channel 0 starts as an identified 1080p60 input and then switches to 720p60. Both change bits
// are cleared once and never again, since a check that finds a change goes on to identification
// without re-arming.
TEST_F(IdentifyTest, AChangedFormatIsIdentifiedInTheSamePass) {
    g.PM_SIGMODE[0] = last_id[0] = 0;
    check_input(0); // the backups of the present signal
    board->set_input(0, sim::builtin_timing("1280x720p60"));
    take_trace();
    main_loop_pass(last_id);
    EXPECT_THAT(lines_starting(take_trace(), "W 17 78"),
                ElementsAre("W 17 78 4 00000040", "W 17 78 4 00000010"));
    EXPECT_EQ(g.PM_SIGMODE[0], 1);
    EXPECT_EQ(last_id[0], 1);
    EXPECT_EQ(g.PM_IWIN_HW[0], 1280);
}

// Setting the same timing again still raises the change bits, but the measured values equal the
// backups. The third write, a repeat of 40, marks the re-arm that follows a check without change.
// The width 777 is a marker that any rebuild would overwrite.
TEST_F(IdentifyTest, TheSameSignalAgainIsNoChange) {
    g.PM_SIGMODE[0] = last_id[0] = 0;
    check_input(0);
    board->set_input(0, sim::builtin_timing("1920x1080p60"));
    g.PM_IWIN_HW[0] = 777;
    take_trace();
    main_loop_pass(last_id);
    EXPECT_THAT(lines_starting(take_trace(), "W 17 78"),
                ElementsAre("W 17 78 4 00000040", "W 17 78 4 00000010", "W 17 78 4 00000040"));
    EXPECT_EQ(g.PM_SIGMODE[0], 0);
    EXPECT_EQ(g.PM_IWIN_HW[0], 777);
}

TEST_F(IdentifyTest, TheSameIdIsNotRebuiltAndAnyOtherIsEvenWithoutMatch) {
    // Setting the status by hand asks for an identification without any change bit, and the pass
    // takes the request back to 0 when done.
    g.input_CH1_Status = 1;
    last_id[0] = 0;
    g.PM_IWIN_HW[0] = 777;
    main_loop_pass(last_id);
    EXPECT_EQ(g.PM_SIGMODE[0], 0);
    EXPECT_EQ(g.PM_IWIN_HW[0], 777);

    // Without an input the ID becomes -1. That differs from the last ID 0, so the window is
    // rebuilt although no table row matched.
    board->set_input(0, std::nullopt);
    g.input_CH1_Status = 1;
    main_loop_pass(last_id);
    EXPECT_EQ(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(last_id[0], -1);
    EXPECT_NE(g.PM_IWIN_HW[0], 777);
    EXPECT_EQ(g.input_CH1_Status, 0);
}

// An identification is pending and 1080p60 is present, yet the ID becomes 11. The marker 777
// survives, so the new ID doesn't rebuild the input window here.
TEST_F(IdentifyTest, TheLogoWinsOverTheIdentification) {
    g.PM_DIS_LOGO[0] = 1;
    g.input_CH1_Status = 1;
    g.PM_IWIN_HW[0] = 777;
    main_loop_pass(last_id);
    EXPECT_EQ(g.PM_SIGMODE[0], 11);
    EXPECT_EQ(last_id[0], 11);
    EXPECT_EQ(g.PM_IWIN_HW[0], 777);
}

// A width of 777 or 778 is the marker the test puts in beforehand and means that the display mode
// leaves that window alone. Mode 0 touches neither, modes 1 and 3 only the input window, and mode
// 5 also sets the output window to the panel width 1366.
struct Channel1Case {
    int display_mode;
    int input_width;  // expected input window width
    int output_width; // expected output window width
};

class Channel1IdentifyTest : public IdentifyTest,
                             public ::testing::WithParamInterface<Channel1Case> {};

TEST_P(Channel1IdentifyTest, WindowsFollowTheDisplayModeAndTheLastIdAlways) {
    const Channel1Case& c = GetParam();
    g.PM_DISPLAY_MODE = c.display_mode;
    g.P2_PANEL_ACT_HW = 1366;
    // Two passes are needed because last_id is updated even in mode 0, where no window is. The
    // markers are put back each time, so the second pass shows that an equal ID recomputes
    // nothing.
    for (int pass = 0; pass < 2; ++pass) {
        g.PM_IWIN_HW[1] = 777;
        g.PM_OWIN_HW[1] = 778;
        g.input_CH2_Status = 1;
        main_loop_pass(last_id);
        EXPECT_EQ(g.PM_SIGMODE[1], 1);
        EXPECT_EQ(last_id[1], 1);
        // The second identification finds the same ID: nothing is recomputed.
        EXPECT_EQ(g.PM_IWIN_HW[1], pass == 0 ? c.input_width : 777) << "pass " << pass;
        EXPECT_EQ(g.PM_OWIN_HW[1], pass == 0 ? c.output_width : 778) << "pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Channel1IdentifyTest,
                         ::testing::Values(Channel1Case{0, 777, 778}, Channel1Case{1, 1280, 778},
                                           Channel1Case{3, 1280, 778}, Channel1Case{5, 1280, 1366}),
                         [](const auto& info) {
                             return "DisplayMode" + name_number(info.param.display_mode);
                         });

// Started as the program starts on a board described by a board file, then
// run by the loop on the program's clock.
class BoardRunTest : public SimFixture {
  protected:
    void start(const std::string& board_text) {
        std::istringstream file(board_text);
        sim::BoardConfig config = sim::default_board_config();
        std::string error;
        ASSERT_TRUE(sim::parse_board_file(file, config, error)) << error;
        reset(config);
        start_up();
        set_up_both_channels();
        seed_last_ids(last_id);
    }
    void run_for(std::int64_t us) {
        const std::int64_t end = clock.now_us() + us;
        while (clock.now_us() < end) {
            main_loop_pass(last_id);
            clock.advance(10000);
        }
    }

    int last_id[2] = {-1, -1};
};

// Start-up identified a signal that is lost before the loop rebuilt the
// channel once: the loss still counts as a change and blanks the channel.
using LostSignalTest = BoardRunTest;

TEST_F(LostSignalTest, ASignalLostSoonAfterStartUpIsBlanked) {
    start("input.0 = 720x480i59.94\nat 8 input.0 = none\n");
    ASSERT_NE(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(last_id[0], g.PM_SIGMODE[0]);
    EXPECT_EQ(board->chip().stored(0x05, 0x43), 0x80);
    run_for(12000000 - clock.now_us());
    EXPECT_EQ(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(last_id[0], -1);
    EXPECT_EQ(board->chip().stored(0x05, 0x43), 0x81);
}

// A memory-colour update goes on on its own channel, one row a pass, after the
// host has selected the other channel.
class ColourUpdateTest : public SimFixture {};

TEST_F(ColourUpdateTest, EachPassContinuesTheUpdateOfItsChannel) {
    start_up();
    set_up_both_channels();
    int last_id[2] = {-1, -1};
    seed_last_ids(last_id);
    console.send(":TOVC02000000800A00400000\n"); // blue 64 on channel 0
    console.send(":TOVC020000006B0801000000\n"); // select channel 1
    main_loop_pass(last_id);
    main_loop_pass(last_id);
    // This has to be a copy, since it is compared with the live table after the update has
    // finished.
    const auto table1 = board->chip().chroma_table(1);
    // The count starts at 2 for the passes already made, and the limit of 100 ends the loop if the
    // row counter never reaches 0. A total of 32 matches rows 16 to 47 of the blue window.
    int passes = 2;
    for (; passes < 100 && g.PM_CNT_CLRM[0] != 0; ++passes)
        main_loop_pass(last_id);
    EXPECT_EQ(passes, 32) << "one row of the 32-row blue window a pass";
    EXPECT_EQ(g.PM_CHANNEL, 1);
    // The whole table can be compared although only the blue window was rewritten, because entries
    // outside it don't depend on the blue amount.
    ClrmRegions regions = clrm_regions(64, 0, 0);
    for (int i = 0; i < kChromaTableEntries; ++i)
        ASSERT_EQ(board->chip().chroma_table(0)[i], clrm_entry(regions, i / 64, i % 64)) << i;
    EXPECT_EQ(board->chip().chroma_table(1), table1) << "channel 1's table untouched";
    forget_output();
    main_loop_pass(last_id);
    // Bank 10 holds the chroma registers of channel 1, now the selected one, so a write there
    // would mean that the finished update had begun again on the wrong channel.
    EXPECT_TRUE(lines_starting(take_trace(), "W 10 4").empty()) << "no update restarted";
}

// A further input on the board, selected by the host and identified once its
// front end takes it.
class FurtherInputLoopTest : public BoardRunTest {
  protected:
    // Channel 0 takes the further input: stored, then identified and rebuilt
    // (0x73/2), which routes it; the next tick identifies what it now takes.
    void select_further_input(int selection) {
        console.send(":TOVC020000006B0800000000\n");
        console.send(":TOVC020000006B020" + std::to_string(selection) + "000000\n");
        console.send(":TOVC02000000730201000000\n");
        run_for(3000000);
    }
    // Identifications of channel 0 since the trace was last taken: each
    // starts with a sync polarity measurement.
    long identifications() {
        std::vector<std::string> t = take_trace();
        return std::count(t.begin(), t.end(), "W 07 0A 2 00008000");
    }
};

TEST_F(FurtherInputLoopTest, ASteadySignalIsIdentifiedOnceAndKeepsTheHostsChoices) {
    start("input.0 = none\ninput.2 = 720x576i50\n");
    select_further_input(2);
    ASSERT_NE(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(g.PI_ACT_HW[0], 720);
    EXPECT_EQ(g.PI_ACT_VW[0], 288); // lines per field
    EXPECT_EQ(last_id[0], g.PM_SIGMODE[0]);

    console.send(":TOVC02000000801801000000\n"); // temporal noise reduction 1
    g.InputFormat_Changed[0] = 0;
    take_trace();
    run_for(7000000); // three ticks
    EXPECT_EQ(g.PM_TNR[0], 1);
    EXPECT_EQ(g.InputFormat_Changed[0], 0);
    EXPECT_EQ(identifications(), 0);

    // Another format of the same family leaves the status as it was, but the
    // chip flags the change on the front end: identified again.
    board->set_input(2, sim::builtin_timing("1920x1080i50"));
    run_for(3000000);
    EXPECT_EQ(identifications(), 1);
    EXPECT_EQ(g.PI_ACT_VW[0], 540);
    console.send(":TOVC02000000801801000000\n");
    run_for(5000000);
    EXPECT_EQ(identifications(), 0);
    EXPECT_EQ(g.PM_TNR[0], 1);

    // The family bit changes: identified again, with the defaults of a new input.
    board->set_input(2, sim::builtin_timing("720x480i59.94"));
    run_for(3000000);
    EXPECT_EQ(identifications(), 1);
    EXPECT_EQ(g.PI_ACT_VW[0], 240);
    EXPECT_EQ(g.PM_TNR[0], 3);

    board->set_input(2, std::nullopt);
    run_for(3000000);
    EXPECT_EQ(identifications(), 1);
    EXPECT_EQ(g.PM_SIGMODE[0], -1);
    run_for(5000000);
    EXPECT_EQ(identifications(), 0) << "no signal stays no signal";
}

TEST_F(FurtherInputLoopTest, AFurtherInputThatCannotBeRoutedIsNotIdentifiedAgainAndAgain) {
    // Channel 0 holds the one further-input path on input 2; channel 1
    // selects input 3, which the path cannot give it as well.
    start("input.2 = 720x576i50\ninput.3 = 720x480i59.94\n");
    select_further_input(2);
    console.send(":TOVC020000006B0801000000\n");
    console.send(":TOVC020000006B0203000000\n");
    console.send(":TOVC02000000730201000000\n");
    run_for(3000000);
    take_trace();
    run_for(7000000); // three ticks
    std::vector<std::string> t = take_trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "W 12 0A 2 00008000"), 0)
        << "channel 1 identified again";
    EXPECT_EQ(std::count(t.begin(), t.end(), "W 07 0A 2 00008000"), 0)
        << "channel 0 identified again";
}

TEST_F(FurtherInputLoopTest, ASignalOnlyOnPort3IsIdentified) {
    start("input.0 = none\ninput.3 = 720x480i59.94\n");
    select_further_input(3);
    ASSERT_NE(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(g.PI_ACT_HW[0], 720);
    EXPECT_EQ(g.PI_ACT_VW[0], 240);
    take_trace();
    run_for(5000000);
    EXPECT_EQ(identifications(), 0);
}

} // namespace
} // namespace c812::test
