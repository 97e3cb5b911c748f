#include "control/window_layout.h"

#include "color/sharpness.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "input/dual_input.h"
#include "input/input_measure.h"
#include "osd/histogram.h"
#include "pipeline/output_timing.h"
#include "pipeline/picture_builder.h"
#include "pipeline/window_geometry.h"

namespace c812 {
namespace {

constexpr int kFreezeMode = 2;

// In minimum-delay mode each channel's four buffers are one, so the picture
// is shown from the buffer being written.
constexpr int kMinDelayFrameBase[2][4] = {{0, 0, 0, 0},
                                          {0x8000000, 0x8000000, 0x8000000, 0x8000000}};

// Stores both channels' buffer addresses in g first, then programs the read and write sides from
// that copy, so g and the chip hold the same set.
void load_frame_buffer_sets(const int (&sets)[2][4]) {
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 4; ++i)
            g.PS_MEM_SC[c][i] = sets[c][i];
    }
    for (int c = 0; c < 2; ++c) {
        set_frame_read_buffers(c, g.PS_MEM_SC[c]);
        set_frame_write_buffers(c, g.PS_MEM_SC[c]);
    }
}

void prepare_channel(int c) {
    get_input(c);
    if (c == 1)
        calc_input_window_init(1);
    calc_display_window_init(c);
    set_sharpness(c);
    build_picture(c);
}

// The signal IDs that get_input returns are not kept: PM_SIGMODE stays with
// the last identification.
void Set_Output_Mode_CH1_Only() {
    set_clock_p2();
    prepare_channel(0);
}

// Picture in picture, picture outside picture and side by side.
void Set_Output_Mode_Two_Windows() {
    set_clock_p2();
    prepare_channel(0);
    prepare_channel(1);
}

// Dual output and pre-processing output.
void Set_Output_Mode_Output_Sync() {
    // Unlike prepare_channel, this sequence calls neither get_input nor the display window
    // calculation; only channel 1's input window is recomputed, just before its build.
    set_clock_p2();
    build_picture(0);
    calc_input_window_init(1);
    build_picture(1);
}

void store_and_apply(int (&setting)[2], int c, int v) {
    const int ch = channel_index(c);
    setting[ch] = v;
    build_picture(ch);
}

} // namespace

int layout_mode(int code) {
    if (code < 0 || code >= kLayoutCodes)
        return -1;
    // Set_Output_Mode has no case for 1 to 19, so they are folded here: code 7 becomes 0 and gives
    // the single-channel layout, while 22 passes through unchanged.
    return code < 20 ? 0 : code;
}

void Set_Output_Mode(int code) {
    const int old_mode = g.PM_DISPLAY_MODE;
    Reset_PS_MEM_SC();
    g.PM_MINDELAY_MODE = 0;
    switch (code) {
    case 0:
        g.PM_DISPLAY_MODE = 0;
        Set_Output_Mode_CH1_Only();
        break;
    case 20:
    case 21:
    case 22: {
        g.PM_DISPLAY_MODE = code - 19;
        g.PM_SCAN = 0;
        Set_Output_Mode_Two_Windows();
        break;
    }
    case 23:
    case 24:
        g.PM_DISPLAY_MODE = code == 23 ? kDualOutputMode : kPreprocessingMode;
        g.PM_SCAN = 0;
        Set_Output_Mode_Output_Sync();
        break;
    case 25:
        g.PM_DISPLAY_MODE = 1;
        g.PM_SCAN = 0;
        g.PM_MINDELAY_MODE = 1;
        Set_Output_Mode_MinDelay();
        Set_Output_Mode_Two_Windows();
        break;
    default:
        break;
    }
    if (old_mode == kDualOutputMode && g.PM_DISPLAY_MODE != kDualOutputMode)
        histogram_left_dual_output();
}

void Reset_PS_MEM_SC() {
    load_frame_buffer_sets(kScalerFrameBase);
}

void Set_Output_Mode_MinDelay() {
    load_frame_buffer_sets(kMinDelayFrameBase);
}

void Set_Scaling_Mode(int v) {
    g.PM_SCAN = v;
    if (g.PM_CHANNEL == 1 && g.PM_DISPLAY_MODE == kDualOutputMode)
        calc_display_window_p2();
    else
        calc_display_window_init(g.PM_CHANNEL);
    build_picture(g.PM_CHANNEL);
}

void Set_Width(int c, int v) {
    store_and_apply(g.PM_OWIN_HW, c, v);
}

void Set_Height(int c, int v) {
    store_and_apply(g.PM_OWIN_VW, c, v);
}

void Set_H_Position(int c, int v) {
    store_and_apply(g.PM_OWIN_HST, c, Unsigned_To_Signed(v));
}

void Set_V_Position(int c, int v) {
    store_and_apply(g.PM_OWIN_VST, c, Unsigned_To_Signed(v));
}

void Set_Crop_Width(int c, int v) {
    store_and_apply(g.PM_IWIN_HW, c, v);
}

void Set_Crop_Height(int c, int v) {
    store_and_apply(g.PM_IWIN_VW, c, v);
}

void Set_Crop_H_Start(int c, int v) {
    store_and_apply(g.PM_IWIN_HST, c, v);
}

void Set_Crop_V_Start(int c, int v) {
    store_and_apply(g.PM_IWIN_VST, c, v);
}

void Set_Window_All_Func() {
    build_picture(g.PM_CHANNEL);
}

void Set_Video_Display_Mode(int c, int mode) {
    const int ch = channel_index(c);
    const bool both = g.PM_DUAL_INPUT != 0;
    const int frozen = mode == kFreezeMode ? 1 : 0;
    g.PM_FREEZE[ch] = frozen;
    // With dual input both flags follow the request, whichever channel was named.
    if (both)
        g.PM_FREEZE[0] = g.PM_FREEZE[1] = frozen;
    if (frozen != 0) {
        if (both) {
            write_C812(kCaptureWidth, 0, 0);
            write_C812(kCaptureWidth, 0, 1);
        } else {
            // The last argument is the channel, not the value: freezing channel 1 writes 0 to bank
            // 0x07 + 11 = 0x12.
            write_C812(kCaptureWidth, 0, ch);
        }
    }
    set_freeze();
}

void Set_Current_Layer(int v) {
    // PM_CHANNEL is later passed on as a channel index without another check, so other values must
    // not get in.
    if (v != 0 && v != 1) {
        print("Set_Current_Layer: no channel %d\r\n", v);
        return;
    }
    g.PM_CHANNEL = v;
}

void Set_Channel_Select(int v) {
    g.PM_OUTPUT_CHANNEL = v;
}

} // namespace c812
