// Every dispatcher row, driven through the whole host-link path: the frame
// arrives on the console, is framed, dispatched, and must reach its operation
// with the channel or output the host selected.
#include "core/globals.h"
#include "hostlink/framing.h"
#include "input/mode_table.h"
#include "support/build_marker.h"
#include "support/case_name.h"
#include "support/host_frames.h"
#include "support/long_frame.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace c812::test {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ::testing::StartsWith;

// What a row's check sees: the state before the frame, what the board printed
// and the device requests the frame caused.
struct RowRun {
    // Refers to the test's own copy of the state, so a check must not keep it beyond the call.
    const Globals& before;
    std::string out;
    // An entry such as "W 05 10 1 0000007E" is a write to page 05, register 10, of one byte with
    // the value 7E.
    std::vector<std::string> trace;
};

// One frame and the state it meets. The selection is set from channel and output, then prepare
// runs, and ran gets the outcome.
struct DispatcherRow {
    const char* name;
    std::string frame;
    int channel; // PM_CHANNEL when the frame arrives
    int output;  // PM_OUTPUT_CHANNEL when the frame arrives
    // Expects that the operation ran on that channel or output, and only there.
    void (*ran)(const RowRun& run);
    // State the check needs before the frame arrives, if any.
    void (*prepare)() = nullptr;
};

// An id outside the table gives -1, which matches no expected width, so the check fails instead of
// reading past the rows.
int width_of_mode(int id) {
    return id >= 0 && id < kModeTableRows ? g.imode[id].ACT_HW : -1;
}

// The operation stored value for channel 1 and left channel 0's setting alone.
template <int (ParamStore::*Setting)[2], int Value> void stored_for_channel1(const RowRun& r) {
    // Setting is a pointer to a two-element member, so one template serves the settings kept per
    // channel. Channel 0 is compared with the snapshot and not with a constant, so its default may
    // be anything.
    EXPECT_EQ((g.*Setting)[1], Value);
    EXPECT_EQ((g.*Setting)[0], (r.before.*Setting)[0]);
}

// A setting with one rebuild or more of channel 1.
template <int (ParamStore::*Setting)[2], int Value> void built_for_channel1(const RowRun& r) {
    stored_for_channel1<Setting, Value>(r);
    EXPECT_THAT(r.trace, Contains(kBuildMarker)) << "no build";
}

// A custom timing value stored for output 2 while output 1 keeps its own.
template <int SystemParams::*Output2, int SystemParams::*Output1, int Value>
void timing_for_output2(const RowRun& r) {
    // The two outputs keep their timing in separate members, so both pointers are passed. An empty
    // trace shows that nothing reached the chip; the build comes with a frame of its own, function
    // 4 with b4 15.
    EXPECT_EQ(g.*Output2, Value);
    EXPECT_EQ(g.*Output1, r.before.*Output1);
    EXPECT_TRUE(r.trace.empty()) << "custom timing values are only stored";
}

// Row 6 of the shipped mode table.
constexpr int k720p50 = 6;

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
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_DUAL_INPUT, 1);
         EXPECT_EQ(g.PM_DUAL_WIDTH, 0xF00);
         // Frame-buffer write addresses of both channels' copies.
         EXPECT_THAT(r.trace, Contains(StartsWith("W 0B 18 4 ")));
         EXPECT_THAT(r.trace, Contains(StartsWith("W 16 18 4 ")));
     }},
    {"NoSignalBlackOfChannel1", frame(0x73, 44, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[1], 0);
         EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[0], r.before.PM_NO_SIGNAL_BLACK[0]);
     }},
    {"FadeTimeIsStored", frame(0x76, 4, 10), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_FADE_IN_FADE_OUT_TIME, 10);
         EXPECT_TRUE(r.trace.empty());
     }},
    {"FullAreaAlphaOfChannel0", frame(0x76, 6, 0x20, 0x40), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA[0], 0x20);
         EXPECT_EQ(g.PM_ALPHA[1], r.before.PM_ALPHA[1]);
         EXPECT_EQ(g.PM_ALPHA_MAX, 0x40);
         EXPECT_THAT(r.trace, Contains("W 00 76 2 00000020"));
     }},
    {"FullAreaAlphaOfChannel1AboveTheTotal", frame(0x76, 8, 80, 64), 0, 1,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA[1], 80);
         EXPECT_EQ(g.PM_ALPHA[0], r.before.PM_ALPHA[0]);
         EXPECT_THAT(r.trace, Contains("W 00 78 2 00005000"));
         EXPECT_THAT(r.trace, Not(Contains(StartsWith("W 00 7A "))));
     }},
    {"CrossFadeTakesTheTotalFromB6", frame(0x76, 18, 0, 8, 0x30), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_EQ(g.PM_ALPHA_MAX, 0x30);
         EXPECT_EQ(g.PM_ALPHA[0], 0);
         EXPECT_EQ(g.PM_ALPHA[1], 8);
     }},
    {"NotOverlayAlphaOfChannel0", frame(0x76, 20, 0x11), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA_NOT_OVERLAY[0], 0x11);
         EXPECT_EQ(g.PM_ALPHA_NOT_OVERLAY[1], r.before.PM_ALPHA_NOT_OVERLAY[1]);
         EXPECT_THAT(r.trace, Contains("W 00 76 2 00000011"));
     }},
    {"NotOverlayAlphaOfChannel1", frame(0x76, 22, 0x11), 0, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA_NOT_OVERLAY[1], 0x11);
         EXPECT_EQ(g.PM_ALPHA_NOT_OVERLAY[0], r.before.PM_ALPHA_NOT_OVERLAY[0]);
         EXPECT_THAT(r.trace, Contains("W 00 78 2 00001100"));
     }},
    {"OverlayAlphaOfChannel0", frame(0x76, 24, 0x11), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA_OVERLAY[0], 0x11);
         EXPECT_EQ(g.PM_ALPHA_OVERLAY[1], r.before.PM_ALPHA_OVERLAY[1]);
         EXPECT_THAT(r.trace, Contains(StartsWith("W 00 7A 2 ")));
     }},
    {"OverlayAlphaOfChannel1", frame(0x76, 26, 0x11), 0, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA_OVERLAY[1], 0x11);
         EXPECT_EQ(g.PM_ALPHA_OVERLAY[0], r.before.PM_ALPHA_OVERLAY[0]);
     }},
    {"AlphaOutsideBothWindows", frame(0x76, 28, 0x22), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA_OUTSIDE_OF_CH1_CH2, 0x22);
         EXPECT_THAT(r.trace, Contains("W 00 74 2 00000022"));
     }},
    {"PipLayerAlphaOfChannel1", frame(0x76, 30, 0x10, 0x40), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA[1], 0x10);
         EXPECT_EQ(g.PM_ALPHA[0], r.before.PM_ALPHA[0]);
         EXPECT_EQ(g.PM_ALPHA_MAX, 0x40);
         EXPECT_THAT(r.trace, Contains("W 00 78 2 00001000"));
         EXPECT_THAT(r.trace, Not(Contains(StartsWith("W 00 76 "))));
     }},
    {"StandardLayerAlphaOfChannel1", frame(0x76, 32, 0x10), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_ALPHA[1], 0x10);
         EXPECT_EQ(g.PM_ALPHA[0], r.before.PM_ALPHA[0]);
         EXPECT_THAT(r.trace, Contains("W 00 78 2 00001000"));
         EXPECT_THAT(r.trace, Not(Contains(StartsWith("W 00 76 "))));
     }},
    {"ColourKeyOnBuildsChannel1", frame(0x76, 34, 0, 1, 1), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_COLOR_KEY, 1);
         EXPECT_EQ(g.PM_COLOR_KEY_IN_OUT_SIDE, 1);
         EXPECT_THAT(r.trace, Contains(kBuildMarker));
     }},
    {"ColourKeyRed", frame(0x76, 36, 0, 0x35, 0xC7), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_COLOR_KEY_RED_MIN, 0x35);
         EXPECT_EQ(g.PM_COLOR_KEY_RED_MAX, 0xC7);
     }},
    {"ColourKeyGreen", frame(0x76, 38, 0, 0x35, 0xC7), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_COLOR_KEY_GREEN_MIN, 0x35);
         EXPECT_EQ(g.PM_COLOR_KEY_GREEN_MAX, 0xC7);
     }},
    {"ColourKeyBlue", frame(0x76, 40, 0, 0x35, 0xC7), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_COLOR_KEY_BLUE_MIN, 0x35);
         EXPECT_EQ(g.PM_COLOR_KEY_BLUE_MAX, 0xC7);
     }},
    {"ColourKeyAlpha", frame(0x76, 42, 0, 20), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_COLOR_KEY_ALPHA, 20);
         EXPECT_THAT(r.trace, Contains(kBuildMarker));
     }},
    {"Gamma", frame(0x77, 0, 3), 1, 0, built_for_channel1<&ParamStore::PM_GAMMA, 3>},
    {"DeinterlacerOn", frame(0x7A, 0, 7), 1, 0, built_for_channel1<&ParamStore::PM_IPEN, 7>},
    {"DeinterlacerDelay", frame(0x7A, 2, 7), 1, 0,
     built_for_channel1<&ParamStore::PM_IP_DELAY, 7>},
    {"PullDown22", frame(0x7A, 4, 7), 1, 0, built_for_channel1<&ParamStore::PM_22PD, 7>},
    {"PullDown22Threshold", frame(0x7A, 6, 7), 1, 0,
     built_for_channel1<&ParamStore::PM_22PDSQTH, 7>},
    {"PullDown23", frame(0x7A, 8, 7), 1, 0, built_for_channel1<&ParamStore::PM_23PD, 7>},
    {"PullDown23Threshold", frame(0x7A, 10, 7), 1, 0,
     built_for_channel1<&ParamStore::PM_23PDSQTH, 7>},
    {"MotionSensitivity", frame(0x7A, 12, 7), 1, 0, built_for_channel1<&ParamStore::PM_MVFLT, 7>},
    {"DiagonalCorrection", frame(0x7A, 14, 7), 1, 0, built_for_channel1<&ParamStore::PM_DIAG, 7>},
    {"Mode24sF", frame(0x7A, 16, 7), 1, 0, built_for_channel1<&ParamStore::PM_24SF, 7>},
    {"ColourGainU", frame(0x80, 4, 0, 0x23, 0x01), 1, 0,
     built_for_channel1<&ParamStore::PM_COLOR_U, 0x123>},
    {"ColourGainY", frame(0x80, 4, 1, 0x23, 0x01), 1, 0,
     built_for_channel1<&ParamStore::PM_COLOR_Y, 0x123>},
    {"ColourGainV", frame(0x80, 4, 2, 0x23, 0x01), 1, 0,
     built_for_channel1<&ParamStore::PM_COLOR_V, 0x123>},
    {"HueFromB4AndB5", frame(0x80, 6, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_HUE, -10>},
    {"ColourTemperature", frame(0x80, 8, 7), 1, 0, built_for_channel1<&ParamStore::PM_CTEMP, 7>},
    {"InputSignalFormat", frame(0x80, 12, 2), 1, 0,
     built_for_channel1<&ParamStore::PM_IFORMAT, 2>},
    {"HorizontalSharpness", frame(0x80, 14, 5), 1, 0,
     built_for_channel1<&ParamStore::PM_HSHARP, 5>},
    {"VerticalSharpness", frame(0x80, 16, 0xFB, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_VSHARP, -5>},
    {"AutoAdjustDropsTheOffsetsOfChannel1", frame(0x80, 18), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_IACTHST[1], 0);
         EXPECT_EQ(g.PM_IACTHST[0], 9);
     },
     [] { g.PM_IACTHST[0] = g.PM_IACTHST[1] = 9; }},
    {"HorizontalNoise", frame(0x80, 20, 7), 1, 0, built_for_channel1<&ParamStore::PM_HNR, 7>},
    {"VerticalNoise", frame(0x80, 22, 7), 1, 0, built_for_channel1<&ParamStore::PM_VNR, 7>},
    {"TemporalNoise", frame(0x80, 24, 7), 1, 0, built_for_channel1<&ParamStore::PM_TNR, 7>},
    {"BlockNoise", frame(0x80, 26, 7), 1, 0, built_for_channel1<&ParamStore::PM_BNR, 7>},
    {"MosquitoNoise", frame(0x80, 28, 7), 1, 0, built_for_channel1<&ParamStore::PM_MNR, 7>},
    {"Combing", frame(0x80, 30, 7), 1, 0, built_for_channel1<&ParamStore::PM_COMB, 7>},
    {"UpsideDown", frame(0x80, 32, 1), 1, 0, built_for_channel1<&ParamStore::PM_UPSIDEDOWN, 1>},
    {"Mirror", frame(0x80, 34, 1), 1, 0, built_for_channel1<&ParamStore::PM_FLIP, 1>},
    {"NoSignalBackground", frame(0x80, 36, 1), 1, 0,
     stored_for_channel1<&ParamStore::PM_NOSIG_BK, 1>},
    {"BrightnessRed", frame(0x80, 40, 0, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_BRIGHT_R, -10>},
    {"BrightnessGreen", frame(0x80, 40, 1, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_BRIGHT_G, -10>},
    {"BrightnessBlue", frame(0x80, 40, 2, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_BRIGHT_B, -10>},
    {"ContrastRed", frame(0x80, 42, 0, 0x23, 0x01), 1, 0,
     built_for_channel1<&ParamStore::PM_CONTRAST_R, 0x123>},
    {"ContrastGreen", frame(0x80, 42, 1, 0x23, 0x01), 1, 0,
     built_for_channel1<&ParamStore::PM_CONTRAST_G, 0x123>},
    {"ContrastBlue", frame(0x80, 42, 2, 0x23, 0x01), 1, 0,
     built_for_channel1<&ParamStore::PM_CONTRAST_B, 0x123>},
    {"ContrastRedStoredOnly", frame(0x80, 42, 3, 0x23, 0x01), 1, 0,
     [](const RowRun& r) {
         stored_for_channel1<&ParamStore::PM_CONTRAST_R, 0x123>(r);
         EXPECT_TRUE(r.trace.empty());
     }},
    {"ContrastGreenStoredOnly", frame(0x80, 42, 4, 0x23, 0x01), 1, 0,
     stored_for_channel1<&ParamStore::PM_CONTRAST_G, 0x123>},
    {"ContrastBlueStoredOnly", frame(0x80, 42, 5, 0x23, 0x01), 1, 0,
     stored_for_channel1<&ParamStore::PM_CONTRAST_B, 0x123>},
    {"ContrastAppliedBuildsChannel1", frame(0x80, 42, 6), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         // The channel 1 copy of the colour block is programmed.
         EXPECT_THAT(r.trace, Contains("S 10"));
     }},
    {"Rotation", frame(0x80, 44, 1), 1, 0,
     built_for_channel1<&ParamStore::PM_FLIP_90DEGREE, 1>},
    {"ColourInversion", frame(0x80, 46, 1), 1, 0,
     built_for_channel1<&ParamStore::PM_COLOR_INVERT, 1>},
    {"LogoShowOnChannel1", frame(0x95, 25, 2, 1), 1, 0,
     [](const RowRun& r) {
         EXPECT_THAT(r.out, StartsWith("display_LOGO 1\n"));
         EXPECT_EQ(g.PM_DIS_LOGO[1], 1);
         EXPECT_EQ(g.PM_DIS_LOGO[0], 0);
         EXPECT_EQ(g.PM_SIGMODE[1], 11);
         EXPECT_EQ(g.PM_SIGMODE[0], r.before.PM_SIGMODE[0]);
         EXPECT_THAT(r.trace, Contains("W 16 08 4 0E000000"));
     }},
    {"LogoHideOnChannel1", frame(0x95, 25, 2, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, std::string("no display_LOGO 1\n") + kAck);
         EXPECT_EQ(g.PM_DIS_LOGO[1], 0);
         EXPECT_EQ(g.PM_DIS_LOGO[0], 1);
         EXPECT_THAT(r.trace, Contains("W 16 08 4 09E00000"));
         EXPECT_THAT(r.trace, ::testing::Not(Contains(StartsWith("W 0B"))));
     },
     [] { g.PM_DIS_LOGO[0] = g.PM_DIS_LOGO[1] = 1; }},
    {"LogoCaptureAndDeleteWithoutB5DoNothing", frame(0x95, 25, 0, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, "");
         EXPECT_TRUE(r.trace.empty());
     }},
    {"LayoutSingleWindow", frame(0x6B, 0, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_DISPLAY_MODE, 0);
         EXPECT_THAT(r.trace, Contains(kBuildMarker));
     }},
    {"LayoutSideBySide", frame(0x6B, 0, 2, 22), 1, 0,
     [](const RowRun&) {
         EXPECT_EQ(g.PM_DISPLAY_MODE, 3);
         EXPECT_EQ(g.PM_SCAN, 0);
     }},
    {"LayoutCodeBeyondTheTableIsRefused", frame(0x6B, 0, 2, 26), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, "Set_Output_Mode: no layout 26\r\n");
         EXPECT_EQ(g.PM_DISPLAY_MODE, r.before.PM_DISPLAY_MODE);
         EXPECT_TRUE(r.trace.empty());
     }},
    {"OutputWidthOfChannel1", frame(0x6C, 0, 0, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_OWIN_HW, 0x234>},
    {"OutputHeightOfChannel1", frame(0x6C, 0, 1, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_OWIN_VW, 0x234>},
    {"OutputHStartSigned", frame(0x6C, 0, 2, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_OWIN_HST, -10>},
    {"OutputVStartSigned", frame(0x6C, 0, 3, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_OWIN_VST, -10>},
    {"ScalingModeRebuildsChannel1", frame(0x6C, 2, 3), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_SCAN, 3);
         EXPECT_THAT(r.trace, Contains("S 0F")) << "channel 1's display window";
     }},
    {"ScaleAppliesOnChannel1", frame(0x6C, 6, 4), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(count_builds(r.trace), 1);
         EXPECT_THAT(r.trace, Contains("S 0F"));
     }},
    {"ZoomWidthOfChannel1", frame(0x6D, 0, 0, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_HW, 0x234>},
    {"ZoomHeightOfChannel1", frame(0x6D, 0, 1, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_VW, 0x234>},
    {"ZoomPanHOfChannel1", frame(0x6D, 0, 2, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_HST, 0x234>},
    {"ZoomPanVOfChannel1", frame(0x6D, 0, 3, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_VST, 0x234>},
    {"ZoomAppliesOnChannel1", frame(0x6D, 2, 4), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(count_builds(r.trace), 1);
         EXPECT_THAT(r.trace, Contains("S 0F"));
     }},
    {"CropWidthOfChannel1", frame(0x6E, 0, 0, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_HW, 0x234>},
    {"CropHeightOfChannel1", frame(0x6E, 0, 1, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_VW, 0x234>},
    {"CropHStartOfChannel1", frame(0x6E, 0, 2, 0xF6, 0xFF), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_HST, 0xFFF6>},
    {"CropVStartOfChannel1", frame(0x6E, 0, 3, 0x34, 0x02), 1, 0,
     built_for_channel1<&ParamStore::PM_IWIN_VST, 0x234>},
    {"OutputFormatOfOutput2", frame(0x74, 0, k720p50), 0, 1,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_2ND_OUTPUT, k720p50);
         EXPECT_EQ(g.P2_PANEL_HS_CYCL, 1980);
         EXPECT_EQ(g.PM_1ST_OUTPUT, r.before.PM_1ST_OUTPUT);
         EXPECT_EQ(g.PS_PANEL_HS_CYCL, r.before.PS_PANEL_HS_CYCL);
     }},
    {"GenlockOn", frame(0x74, 46, 1), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_GENLOCK_ON_OFF, 1);
         EXPECT_EQ(r.out, "Set_Output_Genlock_OnOff 1\n");
     }},
    {"GenlockPllOfOutput2", frame(0x74, 48), 0, 1,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, "") << "output 1's PLL is not touched";
         EXPECT_THAT(r.trace, Contains(StartsWith("W 0C 08 2 ")));
     },
     [] { g.PM_GENLOCK_ON_OFF = 1; }},
    {"GenlockPllCloseOfOutput1", frame(0x74, 50), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, "CH1 set PLL Close\n");
         EXPECT_THAT(r.trace, Contains("W 00 44 1 00000001"));
     }},
    {"GenlockOneShot", frame(0x74, 52), 1, 0,
     [](const RowRun& r) {
         EXPECT_THAT(r.trace, Contains("W 01 0F 1 00000040"));
         EXPECT_THAT(r.trace, Contains("W 01 0F 1 00000000"));
     }},
    {"CustomHTotalOfOutput2", frame(0x78, 4, 0, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_HS_CYCL, &SystemParams::PS_PANEL_HS_CYCL, 0x1234>},
    {"CustomHActiveOfOutput2", frame(0x78, 4, 1, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_ACT_HW, &SystemParams::PS_PANEL_ACT_HW, 0x1234>},
    {"CustomHBackPorchOfOutput2", frame(0x78, 4, 2, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_ACT_HST, &SystemParams::PS_PANEL_ACT_HST,
                        0x1234 + 44>},
    {"CustomHSyncOfOutput2", frame(0x78, 4, 3, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_HS_W, &SystemParams::PS_PANEL_HS_W, 0x1234>},
    {"CustomHRateIsIgnored", frame(0x78, 4, 4, 0x34, 0x12), 0, 1,
     [](const RowRun& r) {
         EXPECT_EQ(g.P2_PANEL_HS_CYCL, r.before.P2_PANEL_HS_CYCL);
         EXPECT_TRUE(r.trace.empty());
     }},
    {"CustomHPolarityOfOutput2", frame(0x78, 4, 5, 1), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_HS_POL, &SystemParams::PS_PANEL_HS_POL, 0>},
    {"CustomVTotalOfOutput2", frame(0x78, 4, 6, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_VS_CYCL, &SystemParams::PS_PANEL_VS_CYCL, 0x1234>},
    {"CustomVActiveOfOutput2", frame(0x78, 4, 7, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_ACT_VW, &SystemParams::PS_PANEL_ACT_VW, 0x1234>},
    {"CustomVBackPorchOfOutput2", frame(0x78, 4, 8, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_ACT_VST, &SystemParams::PS_PANEL_ACT_VST,
                        0x1234 + 5>},
    {"CustomVSyncOfOutput2", frame(0x78, 4, 9, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_VS_W, &SystemParams::PS_PANEL_VS_W, 0x1234>},
    {"CustomVRateOfOutput2", frame(0x78, 4, 10, 0x6A, 0x17), 0, 1,
     [](const RowRun& r) {
         EXPECT_EQ(g.V_Rate_Buffer[1], 59.94f);
         EXPECT_EQ(g.V_Rate_Buffer[0], r.before.V_Rate_Buffer[0]);
     }},
    {"CustomVPolarityOfOutput2", frame(0x78, 4, 11, 0), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_VS_POL, &SystemParams::PS_PANEL_VS_POL, 1>},
    {"CustomInterlacedOfOutput2", frame(0x78, 4, 12, 1), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_SCANMODE, &SystemParams::PS_PANEL_SCANMODE, 1>},
    {"CustomHStartOfOutput2", frame(0x78, 4, 13, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_ACT_HST, &SystemParams::PS_PANEL_ACT_HST, 0x1234>},
    {"CustomVStartOfOutput2", frame(0x78, 4, 14, 0x34, 0x12), 0, 1,
     timing_for_output2<&SystemParams::P2_PANEL_ACT_VST, &SystemParams::PS_PANEL_ACT_VST, 0x1234>},
    {"CustomTimingAppliedToOutput2", frame(0x78, 4, 15, 9), 0, 1,
     [](const RowRun& r) {
         EXPECT_THAT(r.out, ::testing::HasSubstr("P2_PANEL_HS_CYCL = "));
         EXPECT_THAT(r.out, ::testing::HasSubstr("Set_Output_Format ID = 9 output_2_PCLK = "));
         EXPECT_THAT(r.trace, Contains(kBuildMarker));
     }},
    {"FreezeChannel1", frame(0x79, 0, 2), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(g.PM_FREEZE[1], 1);
         EXPECT_EQ(g.PM_FREEZE[0], r.before.PM_FREEZE[0]);
         EXPECT_THAT(r.trace, Contains("W 12 1A 2 00000000"));
     }},
    {"UploadOfTheModeTable", frame(0x9A, 2), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_EQ(g.Firmware_C812A_Update, 1);
         EXPECT_EQ(g.Update_Type, 1);
     }},
    {"UploadWithAnUnknownFunctionDoesNothing", frame(0x9A, 3), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, "");
         EXPECT_EQ(g.Firmware_C812A_Update, 0);
     }},
    {"ColourCorrectionBlueStartsChannel1sBlueWindow", frame(0x80, 10, 0, 5), 1, 0,
     [](const RowRun& r) {
         built_for_channel1<&ParamStore::PM_CLRM1, 5>(r);
         // The first row of the blue window: index 16 x 64 + 21 = 0x415.
         EXPECT_THAT(r.trace, Contains("W 10 4C 1 00000015"));
         EXPECT_THAT(r.trace, Contains("W 10 4C 1 00000004"));
         EXPECT_EQ(g.PM_CNT_CLRM[1], 31);
         EXPECT_EQ(g.PM_CNT_CLRM[0], 0);
     }},
    {"ColourCorrectionSkinOfChannel1", frame(0x80, 10, 2, 9), 1, 0,
     [](const RowRun& r) {
         built_for_channel1<&ParamStore::PM_CLRM3, 9>(r);
         EXPECT_EQ(g.PM_CNT_CLRM[1], 20);
     }},
    {"BlockWriteOfTheChannelItNames", LongFrame(0xF0, 47).byte(4, 1).word(7, 100).line(), 0, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_EQ(g.PM_CHANNEL, 1);
         EXPECT_EQ(g.ColorCorrectionSetting_II.saturation_gain[1], 1.0);
         EXPECT_EQ(g.ColorCorrectionSetting_II.saturation_gain[3], 0.0);
         EXPECT_EQ(g.ColorCorrectionSetting_II.saturation_gain[0], 1.0);
         EXPECT_THAT(r.trace, Contains("W 10 4B 1 00000005"));
         EXPECT_THAT(r.trace, ::testing::Not(Contains("W 05 4B 1 00000005")));
     }},
    {"FastSyncOfTheChannelItNames", LongFrame(0xF1, 98).byte(7, 1).word(44, 0xFFFF).line(), 0, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_EQ(g.PM_CHANNEL, 1);
         EXPECT_EQ(g.PM_HUE[1], -1);
         EXPECT_EQ(g.PM_HUE[0], r.before.PM_HUE[0]);
         EXPECT_EQ(count_builds(r.trace), 1);
     }},
    {"InputSyncOfTheChannelItNames", LongFrame(0xF2, 22).byte(7, 1).word(16, 1650).line(), 0, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, kAck);
         EXPECT_EQ(g.PM_CHANNEL, 1);
         EXPECT_EQ(g.PI_HTOTAL[1], 1650);
         EXPECT_EQ(g.PI_HTOTAL[0], r.before.PI_HTOTAL[0]);
         EXPECT_THAT(r.trace, Contains(kBuildMarker)) << "no build";
     }},
    {"HistogramOnForChannel1ShowsPlane0OutsideDualOutput", frame(0x95, 26, 1), 1, 0,
     [](const RowRun& r) {
         EXPECT_THAT(r.out, StartsWith("Histogram On 1,1\n"));
         EXPECT_EQ(g.PM_DIS_HISTOGRAM[1], 1);
         EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], 0);
         EXPECT_THAT(r.trace, Contains("W 02 09 1 00000013"));
     },
     [] { g.PM_DIS_HISTOGRAM[0] = 1; }},
    {"HistogramOffForChannel1", frame(0x95, 26, 0), 1, 0,
     [](const RowRun& r) {
         EXPECT_EQ(r.out, std::string("Histogram Off 1\n") + kAck);
         EXPECT_EQ(g.PM_DIS_HISTOGRAM[1], 0);
         EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], 1);
     },
     [] { g.PM_DIS_HISTOGRAM[0] = g.PM_DIS_HISTOGRAM[1] = 1; }},
};

class DispatcherRowTest : public SimFixture, public ::testing::WithParamInterface<DispatcherRow> {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        // The table has to be loaded before a frame arrives, since width_of_mode and the rows that
        // check an identified signal look it up in g.imode.
        Load_Imode_TBL();
        // Both channels identified, as start-up leaves them.
        g.PM_SIGMODE[0] = 11;
        // A different row from channel 0's, so that a mode copied to the wrong channel shows.
        g.PM_SIGMODE[1] = 12;
        // Drops the text and requests left by the set-up, which the checks for an empty output or
        // an empty trace would otherwise see.
        forget_output();
    }
};

TEST_P(DispatcherRowTest, ReachesItsOperationOnTheSelection) {
    const DispatcherRow& row = GetParam();
    g.PM_CHANNEL = row.channel;
    g.PM_OUTPUT_CHANNEL = row.output;
    if (row.prepare != nullptr)
        row.prepare();
    // Copied after the selection and prepare, so that what they set counts as the state before the
    // frame and not as its effect. A full copy is needed because the frame changes g in place.
    const Globals before = g;
    console.send(row.frame);
    Communicate_Device_RW();
    row.ran(RowRun{before, console.take_out(), take_trace()});
}

INSTANTIATE_TEST_SUITE_P(Rows, DispatcherRowTest, ::testing::ValuesIn(kRows), CaseName{});

} // namespace
} // namespace c812::test
