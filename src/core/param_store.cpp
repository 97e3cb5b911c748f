/*
 * Resets the process-wide settings in g to their start-up defaults and tells which input a channel
 * has selected. MY_SET reaches g through a ParamStore reference, writes shared values directly and
 * per-channel pairs through set_both, then rebuilds the colour correction block and sets the logo
 * address. It overwrites what was stored before, so a setting made earlier does not survive the
 * call. selected_input reads the same store and has meaningful selections once MY_SET has run.
 */
#include "core/param_store.h"

#include "core/globals.h"

namespace c812 {
namespace {

// The reference to an array of exactly two ints makes the compiler reject a plain scalar or a
// longer table.
void set_both(int (&value)[2], int channel0, int channel1) {
    value[0] = channel0;
    value[1] = channel1;
}

void set_both(int (&value)[2], int both) {
    set_both(value, both, both);
}

} // namespace

// Follows the same fallback as channel_index: a channel number other than 1 counts as channel 0.
// With the defaults, channel 0 yields input 0 and channel 1 yields input 1.
int selected_input(int channel) {
    return channel == 1 ? g.PM_SEL_INPUT_SUB : g.PM_SEL_INPUT_MAIN;
}

int MY_SET() {
    ParamStore& p = g;
    p.PM_CHANNEL = 0;
    p.PM_OUTPUT_CHANNEL = 0;
    p.PM_DISPLAY_MODE = 1;
    p.PM_MINDELAY_MODE = 0;
    p.PM_SCAN = 0;
    p.PM_SEL_INPUT_MAIN = 0;
    p.PM_SEL_INPUT_SUB = 1;
    p.PM_DUAL_INPUT = 0;
    p.PM_DUAL_WIDTH = 0;
    p.PM_SPLIT_OUTPUT = 0;
    p.PM_GENLOCK_ON_OFF = 0;
    p.PM_LAYER = 0;
    p.PM_1ST_OUTPUT = 0;
    p.PM_2ND_OUTPUT = 0;
    p.PM_FADE_IN_FADE_OUT_TIME = 0;
    p.PM_ALPHA_MAX = 0;
    p.PM_ALPHA_OUTSIDE_OF_CH1_CH2 = 0;
    p.PM_COLOR_KEY = 0;
    p.PM_COLOR_KEY_IN_OUT_SIDE = 0;
    p.PM_COLOR_KEY_RED_MIN = p.PM_COLOR_KEY_GREEN_MIN = p.PM_COLOR_KEY_BLUE_MIN = 0;
    p.PM_COLOR_KEY_RED_MAX = p.PM_COLOR_KEY_GREEN_MAX = p.PM_COLOR_KEY_BLUE_MAX = 255;
    p.PM_COLOR_KEY_ALPHA = 0;
    p.PM_OSD_HST = 50;
    p.PM_OSD_VST = 50;
    p.PM_OSD_TRANS = 1;
    p.PM_IFORMAT_LOGO = p.PM_IWIN_HST_LOGO = p.PM_IWIN_VST_LOGO = 0;
    p.PM_IWIN_HW_LOGO = p.PM_IWIN_VW_LOGO = 0;

    set_both(p.PM_BRIGHT_R, 0);
    set_both(p.PM_BRIGHT_G, 0);
    set_both(p.PM_BRIGHT_B, 0);
    set_both(p.PM_CONTRAST_R, 100);
    set_both(p.PM_CONTRAST_G, 100);
    set_both(p.PM_CONTRAST_B, 100);
    set_both(p.PM_COLOR_Y, 100);
    set_both(p.PM_COLOR_U, 100);
    set_both(p.PM_COLOR_V, 100);
    set_both(p.PM_HUE, 0);
    set_both(p.PM_CTEMP, 0);
    set_both(p.PM_GAMMA, 2);
    set_both(p.PM_COLOR_INVERT, 0);
    set_both(p.PM_CLRM1, 0);
    set_both(p.PM_CLRM2, 0);
    set_both(p.PM_CLRM3, 0);
    set_both(p.PM_CNT_CLRM, 0);
    set_both(p.PM_HSHARP, 0);
    set_both(p.PM_VSHARP, 0);
    set_both(p.PM_NOSIG_BK, 0);
    set_both(p.PM_NO_SIGNAL_BLACK, 1);
    set_both(p.PM_IFORMAT, 0);

    set_both(p.PM_IPEN, 0);
    set_both(p.PM_IP_DELAY, 1);
    set_both(p.PM_22PD, 0);
    set_both(p.PM_23PD, 0);
    set_both(p.PM_22PDSQTH, 1);
    set_both(p.PM_23PDSQTH, 1);
    set_both(p.PM_24SF, 0);
    set_both(p.PM_MVFLT, 3);
    set_both(p.PM_DIAG, 3);
    set_both(p.PM_COMB, 0);
    set_both(p.PM_TNR, 0);
    set_both(p.PM_HNR, 0);
    set_both(p.PM_VNR, 0);
    set_both(p.PM_BNR, 0);
    set_both(p.PM_MNR, 0);

    set_both(p.PM_IWIN_HST, 0);
    set_both(p.PM_IWIN_VST, 0);
    set_both(p.PM_IWIN_HW, 720);
    set_both(p.PM_IWIN_VW, 480);
    // Channel 0 fills a 1920 x 1080 raster. Channel 1 gets its lower right corner: 1280 + 640 =
    // 1920 and 720 + 360 = 1080, so changing a start without its size pushes the window past the
    // edge.
    set_both(p.PM_OWIN_HST, 0, 1280);
    set_both(p.PM_OWIN_VST, 0, 720);
    set_both(p.PM_OWIN_HW, 1920, 640);
    set_both(p.PM_OWIN_VW, 1080, 360);
    set_both(p.PM_IACTHST, 0);
    set_both(p.PM_IACTVST, 0);
    set_both(p.PM_FLIP, 0);
    set_both(p.PM_UPSIDEDOWN, 0);
    set_both(p.PM_FLIP_90DEGREE, 0);
    set_both(p.PM_FLIP_90DEGREE_Buf, 0);
    set_both(p.PM_FREEZE, 0);

    set_both(p.PM_ALPHA, 64);
    // Unlike the alpha pairs around it, this one differs by channel: 0 for channel 0, 64 for
    // channel 1.
    set_both(p.PM_ALPHA_OVERLAY, 0, 64);
    set_both(p.PM_ALPHA_NOT_OVERLAY, 64);

    set_both(p.PM_SIGMODE, -1);
    set_both(p.PM_DIS_LOGO, 0);
    set_both(p.PM_DIS_HISTOGRAM, 0);

    for (int c = 0; c < 2; ++c) {
        p.Sharpness_H_Compensate[c] = 0;
        p.Sharpness_V_Compensate[c] = 0;
    }
    // GENLOCK_Type keeps its process-start 0 here: the chip bring-up that runs
    // before the defaults has already detected the genlock circuit.

    ColorCorrectionSettings& cc = p.ColorCorrectionSetting_II;
    // Value-initialization zeroes the whole block, including hue_shift, interpolation_mode and
    // ring_off. It has to come before the loops below, which raise the three floating-point tables
    // to 1.0.
    cc = ColorCorrectionSettings{};
    for (double& v : cc.saturation_gain)
        v = 1.0;
    for (double& v : cc.value_factor)
        v = 1.0;
    for (double& v : cc.ring)
        v = 1.0;

    // This address is a member of g outside ParamStore, hence the access through g instead of p.
    g.memOffsetAddress = kLogoAddress;
    return 0;
}

} // namespace c812
