#include "control/window_layout.h"

#include "core/globals.h"
#include "core/print.h"

namespace c812 {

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

} // namespace c812
