// Picture settings on the simulated board after a start-up: what each setter
// stores, how often it rebuilds, the signed conversions, and the special
// apply steps.
#include "app/main_loop.h"
#include "control/picture_adjust.h"
#include "core/globals.h"
#include "support/build_marker.h"
#include "support/case_name.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace c812 {
namespace {

constexpr const char* kFrameWait = "W 17 74 4 000000F4";
// The last write of the output timing, which a build makes before its frame wait.
constexpr const char* kOutputStart = "W 01 50 1 000000F3";

class PictureAdjustTest : public test::StartedFixture {
  protected:
    int stored(int bank, int reg, int width = 1) { return board->chip().stored(bank, reg, width); }
};

// The output timing written again after the last build's frame wait.
bool output_after_last_build(const std::vector<std::string>& t) {
    // The list is searched from its end, so the range from rbegin to wait holds just the lines
    // after the last frame wait. A trace without a frame wait gives false, which is what setters
    // that do not build expect.
    auto wait = std::find(t.rbegin(), t.rend(), kFrameWait);
    return wait != t.rend() && std::find(t.rbegin(), wait, kOutputStart) != wait;
}

using Setting = int (ParamStore::*)[2];

// The setting is a pointer to a two-channel array member, so one test body can check any setter.
// value is the raw 16-bit number, and stored is what it becomes after any sign conversion.
struct SetterCase {
    const char* name;
    void (*setter)(int, int);
    Setting setting;
    int value;  // sent by the host
    int stored; // in the store afterwards
    int builds;
    bool output_after; // the output timing programmed after the rebuild
};

void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name;
}

class SetterTest : public PictureAdjustTest, public testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, StoresOnTheChannelAndRebuildsIt) {
    const SetterCase& c = GetParam();
    for (int channel : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "channel " << channel);
        int other = (g.*c.setting)[1 - channel];
        c.setter(channel, c.value);
        std::vector<std::string> t = take_trace();
        EXPECT_EQ((g.*c.setting)[channel], c.stored);
        EXPECT_EQ((g.*c.setting)[1 - channel], other);
        EXPECT_EQ(test::count_builds(t), c.builds);
        EXPECT_EQ(output_after_last_build(t), c.output_after);
    }
}

// Signed settings read the 16 bits as two's complement: 0xFFF6 is 65526 - 65536 = -10, and 0x8000
// is -32768. Contrast stays unsigned, so 0xFFFF remains 65535. The exceptions to one build per
// call are the NOT_SET setters and the background colour with none and the 24sF mode with two. The
// horizontal flip and the 90 degree rotation program the output timing once more after their
// build.
const SetterCase kSetters[] = {
    {"BrightnessR", &Set_BrightnessR, &ParamStore::PM_BRIGHT_R, 0xFFF6, -10, 1, false},
    {"BrightnessG", &Set_BrightnessG, &ParamStore::PM_BRIGHT_G, 0x8000, -32768, 1, false},
    {"BrightnessB", &Set_BrightnessB, &ParamStore::PM_BRIGHT_B, 0x7FFF, 32767, 1, false},
    {"ContrastR", &Set_ContrastR, &ParamStore::PM_CONTRAST_R, 150, 150, 1, false},
    {"ContrastG", &Set_ContrastG, &ParamStore::PM_CONTRAST_G, 0xFFFF, 0xFFFF, 1, false},
    {"ContrastB", &Set_ContrastB, &ParamStore::PM_CONTRAST_B, 80, 80, 1, false},
    {"ContrastRNotSet", &Set_ContrastR_NOT_SET, &ParamStore::PM_CONTRAST_R, 120, 120, 0, false},
    {"ContrastGNotSet", &Set_ContrastG_NOT_SET, &ParamStore::PM_CONTRAST_G, 121, 121, 0, false},
    {"ContrastBNotSet", &Set_ContrastB_NOT_SET, &ParamStore::PM_CONTRAST_B, 122, 122, 0, false},
    {"ChromaticityY", &Set_Chromaticity_Y, &ParamStore::PM_COLOR_Y, 110, 110, 1, false},
    {"ChromaticityU", &Set_Chromaticity_U, &ParamStore::PM_COLOR_U, 90, 90, 1, false},
    {"ChromaticityV", &Set_Chromaticity_V, &ParamStore::PM_COLOR_V, 95, 95, 1, false},
    {"HueMinusOne", &Set_Hue, &ParamStore::PM_HUE, 0xFFFF, -1, 1, false},
    {"HueLargestPositive", &Set_Hue, &ParamStore::PM_HUE, 0x7FFF, 32767, 1, false},
    {"HueLargestNegative", &Set_Hue, &ParamStore::PM_HUE, 0x8000, -32768, 1, false},
    {"ColorTemperature", &Set_Color_Temperature, &ParamStore::PM_CTEMP, 2, 2, 1, false},
    {"GammaMode", &Set_Gamma_Mode, &ParamStore::PM_GAMMA, 3, 3, 1, false},
    {"ColorInvert", &Set_Color_Invert, &ParamStore::PM_COLOR_INVERT, 1, 1, 1, false},
    {"InputSignalFormat", &Set_Input_Signal_Format, &ParamStore::PM_IFORMAT, 1, 1, 1, false},
    {"BackgroundWithoutRebuild", &Set_Background_Color, &ParamStore::PM_NOSIG_BK, 1, 1, 0, false},
    {"HSharpnessSigned", &Set_H_Sharpness, &ParamStore::PM_HSHARP, 0xFFFD, -3, 1, false},
    {"VSharpness", &Set_V_Sharpness, &ParamStore::PM_VSHARP, 4, 4, 1, false},
    {"HorizontalNR", &Set_Horizontal_NR, &ParamStore::PM_HNR, 2, 2, 1, false},
    {"VerticalNR", &Set_Vertical_NR, &ParamStore::PM_VNR, 3, 3, 1, false},
    {"TemporalNR", &Set_Temporal_NR, &ParamStore::PM_TNR, 1, 1, 1, false},
    {"BlockNR", &Set_Block_NR, &ParamStore::PM_BNR, 2, 2, 1, false},
    {"MosquitoNR", &Set_Mosquito_NR, &ParamStore::PM_MNR, 3, 3, 1, false},
    {"CombingNR", &Set_Combing_NR, &ParamStore::PM_COMB, 1, 1, 1, false},
    {"DelayTime", &Set_Delay_Time, &ParamStore::PM_IP_DELAY, 1, 1, 1, false},
    {"Enable22PD", &Set_Enable_2_2PD_Time, &ParamStore::PM_22PD, 1, 1, 1, false},
    {"Threshold22PD", &Set_2_2PD_Time, &ParamStore::PM_22PDSQTH, 9, 9, 1, false},
    {"Enable23PD", &Set_Enable_2_3PD_Time, &ParamStore::PM_23PD, 1, 1, 1, false},
    {"Threshold23PD", &Set_2_3PD_Time, &ParamStore::PM_23PDSQTH, 7, 7, 1, false},
    {"MotionSensitivity", &Set_Motion_Detection_Sensitivity, &ParamStore::PM_MVFLT, 2, 2, 1, false},
    {"DiagonalCorrection", &Set_Diagonal_Correction, &ParamStore::PM_DIAG, 3, 3, 1, false},
    {"Mode24sFBuildsTwice", &Set_24sF_Mode, &ParamStore::PM_24SF, 1, 1, 2, false},
    {"UpsideDown", &Set_Up_side_down, &ParamStore::PM_UPSIDEDOWN, 1, 1, 1, false},
    {"HorizFlipThenOutput", &Set_Horiz_Flip, &ParamStore::PM_FLIP, 1, 1, 1, true},
    {"Rotation90ThenOutput", &Set_90Degree_Flip, &ParamStore::PM_FLIP_90DEGREE, 1, 1, 1, true},
    {"DeinterlacerOff", &Set_De_interlacing_Enable, &ParamStore::PM_IPEN, 0, 0, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Setters, SetterTest, testing::ValuesIn(kSetters), test::CaseName{});

TEST_F(PictureAdjustTest, ContrastStoredThenAppliedProgramsAsTheDirectSetter) {
    Set_ContrastR(0, 150);
    std::vector<std::string> direct = take_trace();

    // The second half needs the same starting state as the first, otherwise the two traces could
    // differ for reasons unrelated to the contrast. The trace of the start-up itself is thrown
    // away.
    reset();
    start_up();
    set_up_both_channels();
    take_trace();
    Set_ContrastR_NOT_SET(0, 150);
    // Storing must not reach the chip at all; Set_Contrast_Set_All() does that for the stored
    // values.
    EXPECT_TRUE(take_trace().empty());
    Set_Contrast_Set_All(0, 0);
    EXPECT_EQ(take_trace(), direct);
    // 150 % as a gain of 9 fractional bits.
    EXPECT_EQ(stored(0x05, 0x1C, 2), 768);
}

// The host value is a signed level: negative softens, positive sharpens, 0 switches the filter
// off. The two widths tell whether the picture is scaled, which changes the sharpening taps.
struct SharpnessCase {
    const char* name;
    int host_value;
    int input_width, output_width;
    int mode, taps[5], level;
};

void PrintTo(const SharpnessCase& c, std::ostream* os) {
    *os << c.name;
}

class SharpnessTest : public PictureAdjustTest,
                      public testing::WithParamInterface<SharpnessCase> {};

TEST_P(SharpnessTest, HorizontalFilterOfTheHostLevel) {
    const SharpnessCase& c = GetParam();
    // The window widths are set before the call because the setter's rebuild chooses the filter
    // from them.
    g.PM_IWIN_HW[0] = c.input_width;
    g.PM_OWIN_HW[0] = c.output_width;
    Set_H_Sharpness(0, c.host_value);
    EXPECT_EQ(stored(0x04, 0x10), c.mode);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stored(0x04, 0x14 + i), c.taps[i]) << "tap " << i;
    EXPECT_EQ(stored(0x04, 0x11), c.level);
    // The store keeps the level as sent, even where the filter stops at its softest row: 0xFFF4 is
    // stored as -12.
    EXPECT_EQ(g.PM_HSHARP[0], static_cast<int16_t>(c.host_value));
}

// In the softening rows the first tap plus twice the others makes 64: 52 + 2 x (4 + 2) and 24 + 2
// x (3 + 5 + 6 + 6). The sharpening rows start with 0x40, which is 64 as well. The level register
// holds the level only when sharpening, and 0 otherwise.
const SharpnessCase kSharpness[] = {
    {"SoftenThree", 0xFFFD, 1920, 1920, 1, {52, 4, 2, 0, 0}, 0},
    {"Off", 0, 1920, 1920, 0, {0, 0, 0, 0, 0}, 0},
    {"SharpenFiveEnlarged", 5, 720, 1920, 2, {0x40, 0x1F, 0xE5, 0xE1, 0xFB}, 5},
    {"SharpenUnscaled", 3, 1920, 1920, 2, {0x40, 0x38, 0x38, 0x38, 0x38}, 3},
    {"BelowTheSoftestRow", 0xFFF4, 1920, 1920, 1, {24, 3, 5, 6, 6}, 0},
};

INSTANTIATE_TEST_SUITE_P(Levels, SharpnessTest, testing::ValuesIn(kSharpness), test::CaseName{});

// ipen_before is the deinterlacer switch, backup the scan mode to return to and scan_before the
// one in effect; value goes to the setter.
struct ScanModeCase {
    const char* name;
    void (*setter)(int, int);
    int ipen_before, backup, scan_before, value;
    int scan_after;
};

void PrintTo(const ScanModeCase& c, std::ostream* os) {
    *os << c.name;
}

class ScanModeTest : public PictureAdjustTest, public testing::WithParamInterface<ScanModeCase> {};

TEST_P(ScanModeTest, ScanModeSeenByTheDeinterlacer) {
    const ScanModeCase& c = GetParam();
    g.PM_IPEN[1] = c.ipen_before;
    g.SCAN_MODE_Backup[1] = c.backup;
    g.PI_SCAN_MODE[1] = c.scan_before;
    c.setter(1, c.value);
    EXPECT_EQ(g.PI_SCAN_MODE[1], c.scan_after);
}

// Scan mode 0 is progressive and 1 interlaced. Switching the deinterlacer off or rotating forces
// 0. Going back takes the backup, but ending a rotation does so only while the deinterlacer is on,
// so the last case stays at 0 despite a backup of 1.
const ScanModeCase kScanModes[] = {
    {"DeinterlacerOffIsProgressive", &Set_De_interlacing_Enable, 1, 1, 1, 0, 0},
    {"DeinterlacerOnRestoresInterlaced", &Set_De_interlacing_Enable, 0, 1, 0, 1, 1},
    {"RotationIsProgressive", &Set_90Degree_Flip, 1, 1, 1, 1, 0},
    {"NoRotationRestoresWhileDeinterlacing", &Set_90Degree_Flip, 1, 1, 0, 0, 1},
    {"NoRotationWithDeinterlacerOffKeepsIt", &Set_90Degree_Flip, 0, 1, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanModeTest, testing::ValuesIn(kScanModes), test::CaseName{});

// Going back to 0 shows that the colour is written for either value, not only when it is switched
// on.
TEST_F(PictureAdjustTest, BackgroundColourReachesTheChipWithoutABuild) {
    Set_Background_Color(0, 1);
    EXPECT_EQ(stored(0x05, 0x40, 3), 0x0000FF);
    Set_Background_Color(0, 0);
    EXPECT_EQ(stored(0x05, 0x40, 3), 0);
}

TEST_F(PictureAdjustTest, AutoAdjustDropsTheStartOffsetsAndKeepsTheSignalId) {
    // Offsets and a width that do not fit the measured picture, so that each of them has to be
    // replaced by the call.
    g.PM_IACTHST[0] = 12;
    g.PM_IACTVST[0] = -4;
    g.PM_IWIN_HW[0] = 100;
    int id = g.PM_SIGMODE[0];
    // The id is changed to one that identification would not give, so its survival shows that the
    // adjustment measures the picture without identifying the signal again.
    g.PM_SIGMODE[0] = 3;
    Set_Auto_Adjust_Picture(0);
    EXPECT_EQ(g.PM_IACTHST[0], 0);
    EXPECT_EQ(g.PM_IACTVST[0], 0);
    EXPECT_EQ(g.PM_SIGMODE[0], 3);
    // The input window is the measured 1920x1080 picture again.
    EXPECT_EQ(g.PM_IWIN_HW[0], 1920);
    // Guards the id check above, which would prove nothing if start-up had already found 3.
    EXPECT_NE(id, 3);
    EXPECT_EQ(builds(), 1);
}

} // namespace
} // namespace c812
