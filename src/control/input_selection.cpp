#include "control/input_selection.h"

#include "color/clrm_table.h"
#include "color/sharpness.h"
#include "core/globals.h"
#include "input/input_check.h"
#include "input/input_measure.h"
#include "pipeline/memory_control.h"
#include "pipeline/picture_builder.h"
#include "pipeline/window_geometry.h"

namespace c812 {
namespace {

void switch_port(int port) {
    int c = g.PM_CHANNEL;
    if (c == 0)
        g.PM_SEL_INPUT_MAIN = port;
    else if (c == 1)
        g.PM_SEL_INPUT_SUB = port;
    else
        return;
    // The identified mode is stored before the window, sharpness and picture steps, so they run
    // with the new input's mode in place.
    set_mct(c);
    g.PM_SIGMODE[c] = get_input(c);
    calc_input_window_init(c);
    set_sharpness(c);
    build_picture(c);
}

} // namespace

void Set_Input_Select(int c, int sel) {
    if (c != 0)
        g.PM_SEL_INPUT_SUB = sel;
    else
        g.PM_SEL_INPUT_MAIN = sel;
    // Another sel is only stored. The port functions take no channel and use g.PM_CHANNEL, so c
    // should name the selected channel.
    if (sel == 0)
        Set_Input_Select_Channel_PORT1();
    else if (sel == 1)
        Set_Input_Select_Channel_PORT2();
}

void Set_Input_Select_Channel_PORT1() {
    switch_port(0);
}

void Set_Input_Select_Channel_PORT2() {
    switch_port(1);
}

void Set_Check_Input_Source(int src) {
    g.input_CH1_Status = static_cast<std::uint8_t>(check_input(0));
    g.input_CH2_Status = static_cast<std::uint8_t>(check_input(1));
    if (src != 1)
        return;
    if (g.PM_CHANNEL != 0) {
        g.input_CH2_Status = 0;
        g.PM_SIGMODE[1] = get_input(1);
        if (g.PM_DISPLAY_MODE > 0) {
            calc_input_window_init(1);
            if (g.PM_DISPLAY_MODE == kDualOutputMode)
                calc_display_window_p2();
            build_picture(1);
        }
        g.Lock_Check_Input_2 = 1;
    } else {
        g.input_CH1_Status = 0;
        g.PM_SIGMODE[0] = get_input(0);
        calc_input_window_init(0);
        build_picture(0);
        g.Lock_Check_Input_1 = 1;
    }
    continue_clrm();
}

void Set_Intput_Format_HTotal(int c, int v) {
    g.PI_HTOTAL[channel_index(c)] = v;
}
void Set_Intput_Format_VTotal(int c, int v) {
    g.PI_VTOTAL[channel_index(c)] = v;
}
void Set_Intput_Format_ACT_HW(int c, int v) {
    g.PI_ACT_HW[channel_index(c)] = v;
}
void Set_Intput_Format_ACT_VW(int c, int v) {
    g.PI_ACT_VW[channel_index(c)] = v;
}

} // namespace c812
