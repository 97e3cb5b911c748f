#include "control/picture_adjust.h"

#include "color/color_space.h"
#include "color/sharpness.h"
#include "core/globals.h"
#include "input/input_check.h"
#include "input/input_measure.h"
#include "pipeline/output_timing.h"
#include "pipeline/picture_builder.h"
#include "pipeline/window_geometry.h"

namespace c812 {
namespace {

// The store holds the new value before the rebuild reads it.
void store_and_build(int (&setting)[2], int channel, int v) {
    int c = channel_index(channel);
    setting[c] = v;
    build_picture(c);
}

void store_sharpness_and_build(int (&setting)[2], int channel, int v) {
    int c = channel_index(channel);
    setting[c] = Unsigned_To_Signed(v);
    set_sharpness(c);
    build_picture(c);
}

// set_output takes no channel, so the output step is the same whichever channel changed. It comes
// last, once the channel has been rebuilt with the new value.
void store_and_build_with_output(int (&setting)[2], int channel, int v) {
    store_and_build(setting, channel, v);
    set_output();
}

} // namespace

void Set_BrightnessR(int channel, int v) {
    // The conversion happens before storing, so the array holds a signed number: a host value of
    // 65526 (0xFFF6) is kept as -10.
    store_and_build(g.PM_BRIGHT_R, channel, Unsigned_To_Signed(v));
}
void Set_BrightnessG(int channel, int v) {
    store_and_build(g.PM_BRIGHT_G, channel, Unsigned_To_Signed(v));
}
void Set_BrightnessB(int channel, int v) {
    store_and_build(g.PM_BRIGHT_B, channel, Unsigned_To_Signed(v));
}

void Set_ContrastR(int channel, int v) {
    store_and_build(g.PM_CONTRAST_R, channel, v);
}
void Set_ContrastG(int channel, int v) {
    store_and_build(g.PM_CONTRAST_G, channel, v);
}
void Set_ContrastB(int channel, int v) {
    store_and_build(g.PM_CONTRAST_B, channel, v);
}
// The value waits in g, so red, green and blue can change together instead of showing a mixed
// colour after each one. Another setter that rebuilds this channel in between applies it early.
void Set_ContrastR_NOT_SET(int channel, int v) {
    g.PM_CONTRAST_R[channel_index(channel)] = v;
}
void Set_ContrastG_NOT_SET(int channel, int v) {
    g.PM_CONTRAST_G[channel_index(channel)] = v;
}
void Set_ContrastB_NOT_SET(int channel, int v) {
    g.PM_CONTRAST_B[channel_index(channel)] = v;
}
void Set_Contrast_Set_All(int channel, int) {
    build_picture(channel_index(channel));
}

void Set_Chromaticity_Y(int channel, int v) {
    store_and_build(g.PM_COLOR_Y, channel, v);
}
void Set_Chromaticity_U(int channel, int v) {
    store_and_build(g.PM_COLOR_U, channel, v);
}
void Set_Chromaticity_V(int channel, int v) {
    store_and_build(g.PM_COLOR_V, channel, v);
}
void Set_Hue(int channel, int v) {
    store_and_build(g.PM_HUE, channel, Unsigned_To_Signed(v));
}
void Set_Color_Temperature(int channel, int v) {
    store_and_build(g.PM_CTEMP, channel, v);
}
void Set_Gamma_Mode(int channel, int v) {
    store_and_build(g.PM_GAMMA, channel, v);
}
void Set_Color_Invert(int channel, int v) {
    store_and_build(g.PM_COLOR_INVERT, channel, v);
}
void Set_Input_Signal_Format(int channel, int v) {
    store_and_build(g.PM_IFORMAT, channel, v);
}
// The value must be in g before set_color runs, since only the channel is passed on.
void Set_Background_Color(int channel, int v) {
    int c = channel_index(channel);
    g.PM_NOSIG_BK[c] = v;
    set_color(c);
}

void Set_H_Sharpness(int channel, int v) {
    store_sharpness_and_build(g.PM_HSHARP, channel, v);
}
void Set_V_Sharpness(int channel, int v) {
    store_sharpness_and_build(g.PM_VSHARP, channel, v);
}

void Set_Horizontal_NR(int channel, int v) {
    store_and_build(g.PM_HNR, channel, v);
}
void Set_Vertical_NR(int channel, int v) {
    store_and_build(g.PM_VNR, channel, v);
}
void Set_Temporal_NR(int channel, int v) {
    store_and_build(g.PM_TNR, channel, v);
}
void Set_Block_NR(int channel, int v) {
    store_and_build(g.PM_BNR, channel, v);
}
void Set_Mosquito_NR(int channel, int v) {
    store_and_build(g.PM_MNR, channel, v);
}
void Set_Combing_NR(int channel, int v) {
    store_and_build(g.PM_COMB, channel, v);
}

void Set_De_interlacing_Enable(int channel, int v) {
    int c = channel_index(channel);
    // Set before store_and_build because the rebuild runs inside that call; assigned afterwards,
    // the new scan mode would wait for the next rebuild. SCAN_MODE_Backup is only read here, so
    // switching off and on again loses nothing.
    g.PI_SCAN_MODE[c] = v != 0 ? g.SCAN_MODE_Backup[c] : 0;
    store_and_build(g.PM_IPEN, c, v);
}
void Set_Delay_Time(int channel, int v) {
    store_and_build(g.PM_IP_DELAY, channel, v);
}
void Set_Enable_2_2PD_Time(int channel, int v) {
    store_and_build(g.PM_22PD, channel, v);
}
void Set_2_2PD_Time(int channel, int v) {
    store_and_build(g.PM_22PDSQTH, channel, v);
}
void Set_Enable_2_3PD_Time(int channel, int v) {
    store_and_build(g.PM_23PD, channel, v);
}
void Set_2_3PD_Time(int channel, int v) {
    store_and_build(g.PM_23PDSQTH, channel, v);
}
void Set_Motion_Detection_Sensitivity(int channel, int v) {
    store_and_build(g.PM_MVFLT, channel, v);
}
void Set_Diagonal_Correction(int channel, int v) {
    store_and_build(g.PM_DIAG, channel, v);
}
void Set_24sF_Mode(int channel, int v) {
    store_and_build(g.PM_24SF, channel, v);
    build_picture(channel_index(channel));
}

void Set_Up_side_down(int channel, int v) {
    store_and_build(g.PM_UPSIDEDOWN, channel, v);
}
void Set_Horiz_Flip(int channel, int v) {
    store_and_build_with_output(g.PM_FLIP, channel, v);
}
void Set_90Degree_Flip(int channel, int v) {
    int c = channel_index(channel);
    // When both v and PM_IPEN are 0 neither branch runs and the scan mode stays as it is;
    // switching the deinterlacer off has already set it to 0.
    if (v != 0)
        g.PI_SCAN_MODE[c] = 0;
    else if (g.PM_IPEN[c] != 0)
        g.PI_SCAN_MODE[c] = g.SCAN_MODE_Backup[c];
    store_and_build_with_output(g.PM_FLIP_90DEGREE, c, v);
}

void Set_Auto_Adjust_Picture(int channel) {
    int c = channel_index(channel);
    g.PM_IACTVST[c] = 0;
    g.PM_IACTHST[c] = 0;
    check_input(c);
    get_input(c);
    calc_input_window_init(c);
    if (c == 1 && g.PM_DISPLAY_MODE == kDualOutputMode)
        calc_display_window_p2();
    else
        calc_display_window_init(c);
    set_sharpness(c);
    build_picture(c);
}

} // namespace c812
