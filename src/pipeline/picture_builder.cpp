#include "pipeline/picture_builder.h"

#include "color/clrm_table.h"
#include "color/color_space.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/output_frame_wait.h"
#include "input/dual_input.h"
#include "input/input_measure.h"
#include "pipeline/chip_bringup.h"
#include "pipeline/deinterlacer.h"
#include "pipeline/display_window.h"
#include "pipeline/flip_rotation.h"
#include "pipeline/frame_delay.h"
#include "pipeline/memory_control.h"
#include "pipeline/output_timing.h"

#include <algorithm>

namespace c812 {
namespace {

void begin_update() {
    write_C812(kUpdateControl, kUpdateGroupBegin, 0);
    bool single_output = g.PM_DISPLAY_MODE == 0 || g.PM_DISPLAY_MODE == kDualOutputMode;
    write_C812(kMixerControl, single_output ? 0 : 1, 0);
}

// Output timing and frame delay of the output the channel feeds.
void program_output(int c) {
    if (c == 1 && g.PM_DISPLAY_MODE == kDualOutputMode) {
        set_flddly(1, 1);
        set_output_p2();
    } else {
        set_flddly(0, c);
        set_output();
    }
}

void rotation_bookkeeping(int c) {
    int r = g.PM_FLIP_90DEGREE[c];
    // An active rotation is programmed again on each build, since window sizes may have changed,
    // but not while the output width is 0. Without rotation, work is done only on a change: going
    // from 2 to 0 switches the engine off once, and the next build finds both values 0 and skips
    // it.
    if (r > 0) {
        if (g.PM_OWIN_HW[c] > 0)
            Set90degreeRotationC812(c, r, g.PM_IWIN_HW[c], g.PM_IWIN_VW[c], g.PM_OWIN_HW[c],
                                    g.PM_OWIN_VW[c]);
    } else if (r != g.PM_FLIP_90DEGREE_Buf[c]) {
        Set90degreeRotationC812(c, r, g.PM_IWIN_HW[c], g.PM_IWIN_VW[c], g.PM_OWIN_HW[c],
                                g.PM_OWIN_VW[c]);
        set_scaler_frame_memory(c);
    }
    g.PM_FLIP_90DEGREE_Buf[c] = r;
}

void genlock(int c) {
    if (g.PM_GENLOCK_ON_OFF == 0)
        return;
    if (g.GENLOCK_Type == 1) {
        modify_C812(kOutputControl, 0, ~0, 0x0002);
        modify_C812(kOutputControl, 0, ~0, 0x0300);
        write_C812(kOutputVTotal, 0x3FFF, 0);
        write_C812(kOutputVTotal, 0x3FFF, 1);
        modify_C812(kOutputControl, 1, ~0, 0x0006);
        modify_C812(kOutputControl, 1, ~0, 0x0800);
        modify_C812(kOutputControl, 1, ~0, 0x1000);
        adjust_genlock_sync(c);
        write_C812(kInputSyncSelect, 3, 1);
    } else {
        modify_C812(kClockRouting, 0, 0xF7, 0);
        modify_C812(kOutputControl, 1, ~0, 0x1800);
    }
}

void color_key() {
    if (g.PM_COLOR_KEY == 0) {
        modify_C812(kColorKeyEnable, 0, 0xFE, 0);
        modify_C812(kMixerControl, 0, 0xF3, 0);
        return;
    }
    modify_C812(kColorKeyEnable, 0, ~0, 0x01);
    modify_C812(kMixerControl, 0, 0xF3, 0x08);
    if (g.PM_COLOR_KEY_IN_OUT_SIDE == 1 || g.PM_COLOR_KEY_IN_OUT_SIDE == 0) {
        bool inside = g.PM_COLOR_KEY_IN_OUT_SIDE == 1;
        int key = inside ? 0 : 0x40;
        // Inside keying inverts the alpha on a scale of 64: 20 gives 44, and anything above 64
        // gives 0. Outside keying uses the alpha as it is.
        int blend = inside ? std::max(64 - g.PM_COLOR_KEY_ALPHA, 0) : g.PM_COLOR_KEY_ALPHA;
        write_C812(kColorKeyBlend[0], key, 0);
        write_C812(kColorKeyBlend[1], key, 0);
        write_C812(kColorKeyBlend[2], blend, 0);
        write_C812(kColorKeyBlend[3], blend, 0);
    }
    const int max[3] = {g.PM_COLOR_KEY_RED_MAX, g.PM_COLOR_KEY_GREEN_MAX, g.PM_COLOR_KEY_BLUE_MAX};
    const int min[3] = {g.PM_COLOR_KEY_RED_MIN, g.PM_COLOR_KEY_GREEN_MIN, g.PM_COLOR_KEY_BLUE_MIN};
    // Each colour's range shares one byte, the upper four bits of the maximum above those of the
    // minimum: 0xE7 and 0x35 give 0xE3.
    for (int i = 0; i < 3; ++i)
        write_C812(kColorKeyRange[i], (max[i] & 0xF0) | ((min[i] & 0xFF) >> 4), 0);
}

// The group is closed before the wait, so in a dual build the first pass gets its output frame, or
// times out, before the second opens a new group.
void end_update(int c) {
    write_C812(kUpdateControl, kUpdateGroupEnd, 0);
    set_mct(c);
    wait1_povs();
}

void build_single(int c) {
    begin_update();
    // A rotated channel gets its window from rotation_bookkeeping instead, programmed for the
    // transposed picture.
    if (g.PM_FLIP_90DEGREE[c] == 0)
        set_display_window(c, g.PM_IWIN_HST[c], g.PM_IWIN_HW[c], g.PM_IWIN_VST[c], g.PM_IWIN_VW[c],
                           g.PM_OWIN_HST[c], g.PM_OWIN_HW[c], g.PM_OWIN_VST[c], g.PM_OWIN_VW[c]);
    set_datapath(c);
    set_ColorInvert(c);
    program_output(c);
    set_flip(c);
    rotation_bookkeeping(c);
    genlock(c);
    color_key();
    end_update(c);
}

void mirror_settings(int from, int to) {
    const ClrmAmounts amounts = clrm_amounts(to);
    auto copy = [from, to](int(&value)[2]) { value[to] = value[from]; };
    copy(g.PM_IFORMAT);
    copy(g.PM_BRIGHT_R);
    copy(g.PM_BRIGHT_G);
    copy(g.PM_BRIGHT_B);
    copy(g.PM_CONTRAST_R);
    copy(g.PM_CONTRAST_G);
    copy(g.PM_CONTRAST_B);
    copy(g.PM_COLOR_Y);
    copy(g.PM_COLOR_U);
    copy(g.PM_COLOR_V);
    copy(g.PM_CLRM1);
    copy(g.PM_CLRM2);
    copy(g.PM_CLRM3);
    copy(g.PM_HUE);
    copy(g.PM_CTEMP);
    copy(g.PM_GAMMA);
    copy(g.PM_HSHARP);
    copy(g.PM_VSHARP);
    copy(g.PM_COLOR_INVERT);
    copy(g.PM_HNR);
    copy(g.PM_VNR);
    copy(g.PM_TNR);
    copy(g.PM_BNR);
    copy(g.PM_MNR);
    copy(g.PM_COMB);
    copy(g.PM_UPSIDEDOWN);
    copy(g.PM_FLIP);
    copy(g.PM_FLIP_90DEGREE);
    // Both channels carry halves of one picture: the table follows the amounts.
    clrm_update_changed(to, amounts);
}

// One pass of the dual-input sequence for channel k; c is the channel the build was asked for.
void dual_pass(int k, int c) {
    begin_update();
    set_datapath(k);
    set_ColorInvert(k);
    program_output(k);
    if (g.PM_DISPLAY_MODE == kDualOutputMode)
        Reset_Dual_Mode_Dual_In_Memory(c, g.PM_DUAL_WIDTH);
    else if (c == k)
        Reset_Dual_In_Memory();
    write_C812(kInputSyncControl, 0x19, 0);
    write_C812(kInputSyncControl, 0x1B, 1);
    adjust_genlock_sync(k);
    if (g.PM_FLIP_90DEGREE[c] == 0) {
        if (g.PM_SPLIT_OUTPUT != 0)
            set_display_window_Dual_In_Dual_Out(c, g.PM_IWIN_HST[c], g.PM_IWIN_HW[c],
                                                g.PM_IWIN_VST[c], g.PM_IWIN_VW[c], g.PM_OWIN_HST[c],
                                                g.PM_OWIN_HW[c], g.PM_OWIN_VST[c], g.PM_OWIN_VW[c],
                                                g.PM_DUAL_WIDTH);
        else if (c == k)
            set_display_window_Dual_In(k, g.PM_IWIN_HST[k], g.PM_IWIN_HW[k], g.PM_IWIN_VST[k],
                                       g.PM_IWIN_VW[k], g.PM_OWIN_HST[k], g.PM_OWIN_HW[k],
                                       g.PM_OWIN_VST[k], g.PM_OWIN_VW[k], g.PM_DUAL_WIDTH);
    }
    end_update(k);
}

void build_dual(int c) {
    int o = 1 - c;
    mirror_settings(channel_index(g.PM_CHANNEL), o);
    // A signal mode outside the table keeps the earlier width. This comes before the passes, which
    // hand the width to the memory and window setup.
    int id = g.PM_SIGMODE[c];
    if (id >= 0 && id < kModeTableRows)
        g.PM_DUAL_WIDTH = g.imode[id].ACT_HW;
    dual_pass(0, c);
    dual_pass(1, c);
}

} // namespace

void build_picture(int channel) {
    // Other values are refused, not mapped, because the channel indexes two-element arrays and
    // build_dual takes 1 - c as its partner.
    if (channel != 0 && channel != 1)
        return;
    if (g.PM_DUAL_INPUT == 0)
        build_single(channel);
    else
        build_dual(channel);
}

// Freeze has no register write of its own: the rebuild picks up PM_FREEZE in the output control
// word and in set_mct, so set it before calling.
void set_freeze() {
    build_picture(g.PM_CHANNEL);
}

void set_datapath(int channel) {
    set_color(channel);
    set_ip(channel);
}

} // namespace c812
