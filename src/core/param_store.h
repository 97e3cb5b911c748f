// The host's settings (PM_ values) and their companions: one instance for the
// whole process, zero until MY_SET writes the defaults during chip start-up.
#pragma once

#include <cstdint>

namespace c812 {

// Six-axis colour correction settings of both channels: element k of channel
// c lies at index 2k + c.
struct ColorCorrectionSettings {
    double saturation_gain[12];
    int hue_shift[12];
    double value_factor[12];
    int interpolation_mode[2];
    double ring[16];
    int ring_off[2];
};

// Display modes whose output 2 shows a picture of its own: preprocessing
// (channel 1's picture through output 2's path) and dual output.
inline constexpr int kPreprocessingMode = 4;
inline constexpr int kDualOutputMode = 5;

struct ParamStore {
    // Selection and layout.
    int PM_CHANNEL;
    int PM_OUTPUT_CHANNEL;
    int PM_DISPLAY_MODE;
    int PM_MINDELAY_MODE;
    int PM_SCAN;
    int PM_SEL_INPUT_MAIN;
    int PM_SEL_INPUT_SUB;
    int PM_DUAL_INPUT;
    int PM_DUAL_WIDTH;
    int PM_SPLIT_OUTPUT;
    int PM_GENLOCK_ON_OFF;
    int PM_LAYER;
    int PM_1ST_OUTPUT;
    int PM_2ND_OUTPUT;
    int PM_FADE_IN_FADE_OUT_TIME;
    int PM_ALPHA_MAX;
    int PM_ALPHA_OUTSIDE_OF_CH1_CH2;
    int PM_COLOR_KEY;
    int PM_COLOR_KEY_IN_OUT_SIDE;
    int PM_COLOR_KEY_RED_MIN, PM_COLOR_KEY_GREEN_MIN, PM_COLOR_KEY_BLUE_MIN;
    int PM_COLOR_KEY_RED_MAX, PM_COLOR_KEY_GREEN_MAX, PM_COLOR_KEY_BLUE_MAX;
    int PM_COLOR_KEY_ALPHA;
    int PM_OSD_HST, PM_OSD_VST;
    int PM_OSD_TRANS;
    int PM_IFORMAT_LOGO, PM_IWIN_HST_LOGO, PM_IWIN_VST_LOGO, PM_IWIN_HW_LOGO, PM_IWIN_VW_LOGO;

    // Picture settings, per channel.
    int PM_BRIGHT_R[2], PM_BRIGHT_G[2], PM_BRIGHT_B[2];
    int PM_CONTRAST_R[2], PM_CONTRAST_G[2], PM_CONTRAST_B[2];
    int PM_COLOR_Y[2], PM_COLOR_U[2], PM_COLOR_V[2];
    int PM_HUE[2];
    int PM_CTEMP[2];
    int PM_GAMMA[2];
    int PM_COLOR_INVERT[2];
    int PM_CLRM1[2], PM_CLRM2[2], PM_CLRM3[2];
    int PM_CNT_CLRM[2];
    int PM_HSHARP[2], PM_VSHARP[2];
    int PM_NOSIG_BK[2];
    int PM_NO_SIGNAL_BLACK[2];
    int PM_IFORMAT[2];

    // Deinterlacer and noise reduction, per channel.
    int PM_IPEN[2];
    int PM_IP_DELAY[2];
    int PM_22PD[2], PM_23PD[2];
    int PM_22PDSQTH[2], PM_23PDSQTH[2];
    int PM_24SF[2];
    int PM_MVFLT[2];
    int PM_DIAG[2];
    int PM_COMB[2];
    int PM_TNR[2], PM_HNR[2], PM_VNR[2], PM_BNR[2], PM_MNR[2];

    // Windows and geometry, per channel.
    int PM_IWIN_HST[2], PM_IWIN_VST[2], PM_IWIN_HW[2], PM_IWIN_VW[2];
    int PM_OWIN_HST[2], PM_OWIN_VST[2], PM_OWIN_HW[2], PM_OWIN_VW[2];
    int PM_IACTHST[2], PM_IACTVST[2];
    int PM_FLIP[2];
    int PM_UPSIDEDOWN[2];
    int PM_FLIP_90DEGREE[2];
    int PM_FLIP_90DEGREE_Buf[2];
    int PM_FREEZE[2];

    // Alpha, per channel.
    int PM_ALPHA[2];
    int PM_ALPHA_OVERLAY[2];
    int PM_ALPHA_NOT_OVERLAY[2];

    // Channel state.
    int PM_SIGMODE[2];
    int PM_DIS_LOGO[2];
    int PM_DIS_HISTOGRAM[2];

    // Companions.
    std::uint8_t Sharpness_H_Compensate[2], Sharpness_V_Compensate[2];
    std::uint8_t GENLOCK_Type;
    ColorCorrectionSettings ColorCorrectionSetting_II;
};

// Index of a per-channel value: channel 1 is the second entry, anything else
// the first, so a stray channel number never reaches outside the arrays.
inline int channel_index(int channel) {
    return channel == 1 ? 1 : 0;
}

// A 16-bit host value read as two's complement: bit 15 set is negative.
inline int Unsigned_To_Signed(int v) {
    v &= 0xFFFF;
    return v >= 0x8000 ? v - 0x10000 : v;
}

// The input selection of a channel (PM_SEL_INPUT_SUB for channel 1,
// PM_SEL_INPUT_MAIN otherwise).
int selected_input(int channel);

// Writes every default of the store for both channels; programs no register.
int MY_SET();

} // namespace c812
