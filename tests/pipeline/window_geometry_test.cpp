#include "pipeline/window_geometry.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

// Start and size per axis, horizontal pair first. The initialisers in the table follow this order,
// so {320, 1280, 180, 720} is a 1280 x 720 window at (320, 180).
struct Window {
    int hst, hw, vst, vw;
    bool operator==(const Window&) const = default;
};

// GoogleTest prints this form when a comparison fails. It puts the size before the position,
// unlike the order of the initialisers.
std::ostream& operator<<(std::ostream& os, const Window& w) {
    return os << w.hw << "x" << w.vw << " at (" << w.hst << ", " << w.vst << ")";
}

// Selects the function a row calls. output2 stands for the calculation that takes no channel and
// fills the window of channel 1.
enum class Calc { input, output, output2 };

// The layouts (display modes) and scaling modes by their host names.
enum Layout { kSingle, kPip, kPop, kSbs, kPrepro, kDual };
enum Scaling { kFill, kNative, k3To2, k4To3, k5To4, k16To9, kAspect, kBeyondTheModes };

// The measured input; no signal is 0 x 0. Lines are per field when interlaced.
struct Input {
    int width = 0;
    int height = 0;
    bool interlaced = false;
};
constexpr Input kNoSignal{};
constexpr Input progressive(int width, int height) {
    return {width, height, false};
}
constexpr Input interlaced(int width, int field_lines) {
    return {width, field_lines, true};
}

struct GeometryCase {
    const char* name;
    Calc calc;
    int channel;
    Layout layout;
    Scaling scaling;
    Input input;
    Window expected;
    int port = -1; // input selection of the channel, -1: the default
};

// Output windows present before an input window is computed: the no-signal
// rule copies one of them.
constexpr Window kOutput0{11, 12, 13, 14};
// The two windows share no number, so a result tells which of them was copied, or that neither
// was.
constexpr Window kOutput1{21, 22, 23, 24};

class WindowGeometryTest : public SimFixture, public ::testing::WithParamInterface<GeometryCase> {
  protected:
    // g outlives a single test, so the defaults are written again before each one; a row then sets
    // just the fields it depends on.
    void SetUp() override { write_defaults(); }

    static void set_output(int c, const Window& w) {
        g.PM_OWIN_HST[c] = w.hst;
        g.PM_OWIN_HW[c] = w.hw;
        g.PM_OWIN_VST[c] = w.vst;
        g.PM_OWIN_VW[c] = w.vw;
    }
    static Window output(int c) {
        return {g.PM_OWIN_HST[c], g.PM_OWIN_HW[c], g.PM_OWIN_VST[c], g.PM_OWIN_VW[c]};
    }
    static Window input(int c) {
        return {g.PM_IWIN_HST[c], g.PM_IWIN_HW[c], g.PM_IWIN_VST[c], g.PM_IWIN_VW[c]};
    }
};

TEST_P(WindowGeometryTest, ComputesTheDefaultWindow) {
    const GeometryCase& c = GetParam();
    g.PM_DISPLAY_MODE = c.layout;
    g.PM_SCAN = c.scaling;
    g.PI_ACT_HW[c.channel] = c.input.width;
    g.PI_ACT_VW[c.channel] = c.input.height;
    g.PI_SCAN_MODE[c.channel] = c.input.interlaced ? 1 : 0;
    if (c.port >= 0)
        (c.channel == 0 ? g.PM_SEL_INPUT_MAIN : g.PM_SEL_INPUT_SUB) = c.port;
    set_output(0, kOutput0);
    set_output(1, kOutput1);
    switch (c.calc) {
    case Calc::input:
        calc_input_window_init(c.channel);
        EXPECT_EQ(input(c.channel), c.expected);
        break;
    case Calc::output:
        calc_display_window_init(c.channel);
        EXPECT_EQ(output(c.channel), c.expected);
        EXPECT_EQ(output(1 - c.channel), c.channel == 0 ? kOutput1 : kOutput0);
        break;
    case Calc::output2:
        calc_display_window_p2();
        EXPECT_EQ(output(1), c.expected);
        EXPECT_EQ(output(0), kOutput0);
        break;
    }
}

// On a 1920 x 1080 panel, one case a line: name, then calculation, channel,
// layout, scaling, input, the window expected and, where it matters, the
// channel's input selection.
// clang-format off
const GeometryCase kCases[] = {
    // one-to-one in picture in picture, each axis by itself
    {"OneToOneCentresASmallInput",
     Calc::output,  0, kPip,    kNative,         progressive(1280, 720),  {320, 1280, 180, 720}},
    {"OneToOneKeepsAnInputAsWideAsThePanel",
     Calc::output,  0, kPip,    kNative,         progressive(1920, 1200), {0, 1920, 0, 1080}},
    {"OneToOneUsesTheFrameHeight",
     Calc::output,  0, kPip,    kNative,         interlaced(720, 240),    {600, 720, 300, 480}},
    // keep aspect
    {"KeepAspectPillarboxesInterlaced",
     Calc::output,  0, kPip,    kAspect,         interlaced(720, 240),    {150, 1620, 0, 1080}},
    {"KeepAspectLetterboxes",
     Calc::output,  0, kPip,    kAspect,         progressive(1920, 800),  {0, 1920, 140, 800}},
    {"PopKeepsAspect",
     Calc::output,  0, kPop,    kFill,           progressive(720, 480),   {150, 1620, 0, 1080}},
    {"KeepAspectWithoutInputFillsThePanel",
     Calc::output,  0, kPip,    kAspect,         kNoSignal,               {0, 1920, 0, 1080}},
    {"PopWithoutInputFillsThePanel",
     Calc::output,  0, kPop,    kFill,           kNoSignal,               {0, 1920, 0, 1080}},
    {"KeepAspectWithoutLinesFillsThePanel",
     Calc::output,  0, kPip,    kAspect,         progressive(1920, 0),    {0, 1920, 0, 1080}},
    // fixed aspect: the integer aspect of the panel (17) against the threshold
    {"Aspect3To2",
     Calc::output,  0, kPip,    k3To2,           progressive(1920, 1080), {150, 1620, 0, 1080}},
    {"Aspect4To3",
     Calc::output,  0, kPip,    k4To3,           progressive(1920, 1080), {240, 1440, 0, 1080}},
    {"Aspect5To4",
     Calc::output,  0, kPip,    k5To4,           progressive(1920, 1080), {285, 1350, 0, 1080}},
    {"Aspect16To9AtTheThresholdTakesTheWholePanel",
     Calc::output,  0, kPip,    k16To9,          progressive(1920, 1080), {0, 1920, 0, 1080}},
    {"FixedAspectWithoutInputLetterboxesPastThePanel",
     Calc::output,  0, kPip,    k4To3,           kNoSignal,               {0, 1920, -180, 1440}},
    {"OtherScalingModesFill",
     Calc::output,  0, kPip,    kBeyondTheModes, progressive(720, 480),   {0, 1920, 0, 1080}},
    {"ScalingModesShapeOnlyPictureInPicture",
     Calc::output,  0, kSingle, k4To3,           progressive(720, 480),   {0, 1920, 0, 1080}},
    // the layouts
    {"SideBySideChannel0",
     Calc::output,  0, kSbs,    kFill,           progressive(1920, 1080), {0, 1280, 0, 1080}},
    {"SideBySideChannel1",
     Calc::output,  1, kSbs,    kFill,           progressive(1920, 1080), {960, 960, 0, 1080}},
    {"PipChannel1",
     Calc::output,  1, kPip,    kFill,           progressive(1280, 720),  {1280, 640, 720, 360}},
    {"PopChannel1",
     Calc::output,  1, kPop,    kFill,           progressive(1280, 720),  {1280, 640, 360, 360}},
    {"PreProcessingChannel0",
     Calc::output,  0, kPrepro, kFill,           progressive(1920, 1080), {0, 960, 0, 1080}},
    {"PreProcessingChannel1",
     Calc::output,  1, kPrepro, kFill,           progressive(1920, 1080), {0, 1920, 0, 1080}},
    {"DualOutputLeavesChannel1ToTheSecondOutput",
     Calc::output,  1, kDual,   kFill,           progressive(1920, 1080), {0, 0, 0, 0}},
    {"SingleWindowChannel1",
     Calc::output,  1, kSingle, kFill,           progressive(1920, 1080), {0, 0, 0, 0}},
    {"SingleWindowChannel1WithoutInputTakesThePanel",
     Calc::output,  1, kSingle, kFill,           kNoSignal,               {0, 1920, 0, 1080}},
    {"SecondOutput",
     Calc::output2, 1, kDual,   kFill,           kNoSignal,               {0, 1920, 0, 1080}},
    // input windows
    {"CropCentresThePanelInALargerInput",
     Calc::input,   0, kSingle, kNative,         progressive(3840, 2160), {960, 1920, 540, 1080}},
    {"CropOnlyAnAxisThatIsLarger",
     Calc::input,   0, kSingle, kNative,         progressive(3840, 720),  {960, 1920, 0, 720}},
    {"CropComparesTheFieldHeight",
     Calc::input,   0, kSingle, kNative,         interlaced(1920, 540),   {0, 1920, 0, 540}},
    {"NoCropOutsideTheSingleWindow",
     Calc::input,   0, kPip,    kNative,         progressive(3840, 2160), {0, 3840, 0, 2160}},
    {"Channel1TakesTheWholeInput",
     Calc::input,   1, kPip,    kFill,           progressive(1280, 720),  {0, 1280, 0, 720}},
    {"Channel1IsNotCapturedInTheSingleWindow",
     Calc::input,   1, kSingle, kFill,           progressive(1280, 720),  {0, 0, 0, 0}},
    {"NoSignalCopiesTheWindowOfTheSelectedPort",
     Calc::input,   1, kSingle, kFill,           kNoSignal,               kOutput1},
    {"NoSignalPort0",
     Calc::input,   1, kPip,    kFill,           kNoSignal,               kOutput0,               0},
    {"NoSignalPort1OnChannel0",
     Calc::input,   0, kSingle, kNative,         kNoSignal,               kOutput1,               1},
    {"NoSignalFurtherPortTakesTheChannelsOwn",
     Calc::input,   0, kPip,    kFill,           kNoSignal,               kOutput0,               2},
    {"NoSignalFurtherPortOnChannel1",
     Calc::input,   1, kSbs,    kFill,           kNoSignal,               kOutput1,               3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, WindowGeometryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Panel and input sizes whose products pass the 32-bit range.
TEST_F(WindowGeometryTest, LargeSizesKeepTheirAspect) {
    g.PM_DISPLAY_MODE = kPip;
    g.PM_SCAN = kAspect;
    g.PS_PANEL_ACT_HW = g.PS_PANEL_ACT_VW = 60000;
    g.PI_ACT_HW[0] = 65535;
    g.PI_ACT_VW[0] = 50000;
    calc_display_window_init(0);
    EXPECT_EQ(output(0), (Window{0, 60000, 7111, 45777})); // letterbox
    g.PI_ACT_HW[0] = 50000;
    g.PI_ACT_VW[0] = 65535;
    calc_display_window_init(0);
    EXPECT_EQ(output(0), (Window{7111, 45777, 0, 60000})); // pillarbox
}

TEST_F(WindowGeometryTest, SingleWindowWithoutInputBothWindowsOfChannel1) {
    g.PM_DISPLAY_MODE = kSingle;
    g.PM_SEL_INPUT_SUB = 1;
    set_output(1, kOutput1);
    calc_input_window_init(1);
    calc_display_window_init(1);
    EXPECT_EQ(input(1), kOutput1);
    EXPECT_EQ(output(1), (Window{0, 1920, 0, 1080}));
}

TEST_F(WindowGeometryTest, FollowsThePanelSize) {
    g.PS_PANEL_ACT_HW = 1280;
    g.PS_PANEL_ACT_VW = 1024; // aspect 12
    g.PM_DISPLAY_MODE = kPip;
    g.PM_SCAN = k5To4; // threshold 12: the second branch
    g.PI_ACT_HW[0] = 1280;
    g.PI_ACT_VW[0] = 1024;
    calc_display_window_init(0);
    EXPECT_EQ(output(0), (Window{0, 1280, 0, 1024}));
    calc_display_window_init(1);
    EXPECT_EQ(output(1), (Window{854, 426, 683, 341}));
}

TEST_F(WindowGeometryTest, OtherChannelNumbersChangeNothing) {
    set_output(0, kOutput0);
    set_output(1, kOutput1);
    // A marker value, so that a write to either input width would show.
    g.PM_IWIN_HW[0] = g.PM_IWIN_HW[1] = 5;
    // One number past the last channel and one below the first; neither may be used as an index
    // into the window fields.
    for (int channel : {2, -1}) {
        calc_input_window_init(channel);
        calc_display_window_init(channel);
    }
    EXPECT_EQ(output(0), kOutput0);
    EXPECT_EQ(output(1), kOutput1);
    EXPECT_EQ(g.PM_IWIN_HW[0], 5);
    EXPECT_EQ(g.PM_IWIN_HW[1], 5);
}

} // namespace
} // namespace c812::test
