#include "control/window_layout.h"

#include "core/globals.h"
#include "core/print.h"
#include "input/dual_input.h"

namespace c812 {
namespace {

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

} // namespace

void Set_Current_Layer(int v) {
    if (v != 0 && v != 1) {
        print("Set_Current_Layer: no channel %d\r\n", v);
        return;
    }
    g.PM_CHANNEL = v;
}

void Set_Channel_Select(int v) {
    g.PM_OUTPUT_CHANNEL = v;
}

void Reset_PS_MEM_SC() {
    load_frame_buffer_sets(kScalerFrameBase);
}

} // namespace c812
