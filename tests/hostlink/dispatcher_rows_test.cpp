// Every dispatcher row, driven through the whole host-link path: the frame
// arrives on the console, is framed, dispatched, and must reach its operation
// with the channel or output the host selected.
#include "core/globals.h"
#include "hostlink/framing.h"
#include "input/mode_table.h"
#include "support/case_name.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace c812::test {
namespace {

using ::testing::Contains;

// What a row's check sees: the state before the frame, what the board printed
// and the device requests the frame caused.
struct RowRun {
    const Globals& before;
    std::string out;
    std::vector<std::string> trace;
};

struct DispatcherRow {
    const char* name;
    std::string frame;
    int channel; // PM_CHANNEL when the frame arrives
    int output;  // PM_OUTPUT_CHANNEL when the frame arrives
    // Expects that the operation ran on that channel or output, and only there.
    void (*ran)(const RowRun& run);
};

int width_of_mode(int id) {
    return id >= 0 && id < kModeTableRows ? g.imode[id].ACT_HW : -1;
}

// ADD A ROW HERE FOR EVERY COMMAND YOU WIRE INTO THE DISPATCHER. Select the
// channel and output so that a mix-up shows (channel 1 with output 0 for a
// per-channel command, channel 0 with output 1 for a per-output one) and check
// the effect on the selected one and the absence of an effect on the other.
// The simulated board carries 1920x1080p60 on port 0 and 1280x720p60 on port 1.
const DispatcherRow kRows[] = {
    {"DebugWriteIsRawWhateverTheChannel", frame(0x69, 0, 0x05, 0x10, 0x7E), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_THAT(r.trace, Contains("W 05 10 1 0000007E"));
     }},
    {"InputSelectOfChannel1", frame(0x6B, 2, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_SEL_INPUT_SUB, 0);
         EXPECT_EQ(g.PM_SEL_INPUT_MAIN, r.before.PM_SEL_INPUT_MAIN);
         EXPECT_EQ(width_of_mode(g.PM_SIGMODE[1]), 1920);
         EXPECT_EQ(g.PM_SIGMODE[0], r.before.PM_SIGMODE[0]);
     }},
    {"InputSelectOfChannel0", frame(0x6B, 2, 1), 0, 1,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_SEL_INPUT_MAIN, 1);
         EXPECT_EQ(g.PM_SEL_INPUT_SUB, r.before.PM_SEL_INPUT_SUB);
         EXPECT_EQ(width_of_mode(g.PM_SIGMODE[0]), 1280);
         EXPECT_EQ(g.PM_SIGMODE[1], r.before.PM_SIGMODE[1]);
     }},
    {"InputSelectOfAFurtherInputOnlyStores", frame(0x6B, 2, 2), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_SEL_INPUT_SUB, 2);
         EXPECT_EQ(g.PM_SEL_INPUT_MAIN, r.before.PM_SEL_INPUT_MAIN);
         EXPECT_TRUE(r.trace.empty());
     }},
    {"OutputSelect", frame(0x6B, 4, 1), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_OUTPUT_CHANNEL, 1);
         EXPECT_EQ(g.PM_CHANNEL, 1);
     }},
    {"ChannelSelect", frame(0x6B, 8, 0), 1, 1,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_CHANNEL, 0);
         EXPECT_EQ(g.PM_OUTPUT_CHANNEL, 1);
     }},
    {"ScaleStoresOnChannel1", frame(0x6C, 6, 0, 0x34, 0x02), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_OWIN_HW[1], 0x234);
         EXPECT_EQ(g.PM_OWIN_HW[0], r.before.PM_OWIN_HW[0]);
     }},
    {"ZoomStoresOnChannel1", frame(0x6D, 2, 3, 0x34, 0x02), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_IWIN_VST[1], 0x234);
         EXPECT_EQ(g.PM_IWIN_VST[0], r.before.PM_IWIN_VST[0]);
     }},
    {"CheckInputSourceIdentifiesChannel1", frame(0x73, 2, 1), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_EQ(g.Lock_Check_Input_2, 1);
         EXPECT_EQ(g.Lock_Check_Input_1, 0);
         EXPECT_EQ(width_of_mode(g.PM_SIGMODE[1]), 1280);
         EXPECT_EQ(g.PM_SIGMODE[0], r.before.PM_SIGMODE[0]);
     }},
    {"InputHTotalOfChannel1", frame(0x73, 4, 0, 0x34, 0x12), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PI_HTOTAL[1], 0x1234);
         EXPECT_EQ(g.PI_HTOTAL[0], r.before.PI_HTOTAL[0]);
     }},
    {"InputVTotalOfChannel1", frame(0x73, 6, 0, 0x34, 0x12), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PI_VTOTAL[1], 0x1234);
         EXPECT_EQ(g.PI_VTOTAL[0], r.before.PI_VTOTAL[0]);
     }},
    {"InputWidthOfChannel1", frame(0x73, 8, 0, 0x34, 0x12), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PI_ACT_HW[1], 0x1234);
         EXPECT_EQ(g.PI_ACT_HW[0], r.before.PI_ACT_HW[0]);
     }},
    {"InputHeightOfChannel1", frame(0x73, 10, 0, 0x34, 0x12), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PI_ACT_VW[1], 0x1234);
         EXPECT_EQ(g.PI_ACT_VW[0], r.before.PI_ACT_VW[0]);
     }},
    {"DualInputJoinsBothChannelBanks", frame(0x73, 40, 1, 0x00, 0x0F), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_DUAL_INPUT, 1);
         EXPECT_EQ(g.PM_DUAL_WIDTH, 0xF00);
     }},
    {"NoSignalBlackOfChannel1", frame(0x73, 44, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[1], 0);
         EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[0], r.before.PM_NO_SIGNAL_BLACK[0]);
     }},
};

class DispatcherRowTest : public SimFixture, public ::testing::WithParamInterface<DispatcherRow> {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        Load_Imode_TBL();
        // Both channels identified, as start-up leaves them.
        g.PM_SIGMODE[0] = 11;
        g.PM_SIGMODE[1] = 12;
        forget_output();
    }
};

TEST_P(DispatcherRowTest, ReachesItsOperationOnTheSelection) {
    const DispatcherRow& row = GetParam();
    g.PM_CHANNEL = row.channel;
    g.PM_OUTPUT_CHANNEL = row.output;
    const Globals before = g;
    console.send(row.frame);
    Communicate_Device_RW();
    row.ran(RowRun{before, console.take_out(), take_trace()});
}

INSTANTIATE_TEST_SUITE_P(Rows, DispatcherRowTest, ::testing::ValuesIn(kRows), CaseName{});

} // namespace
} // namespace c812::test
