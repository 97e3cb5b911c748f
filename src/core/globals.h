// The single aggregate of all process-wide state. A fresh instance is the
// state at process start; tests reset the program by assigning one.
#pragma once

#include "core/chip_access.h"
#include "core/main_loop.h"
#include "core/param_store.h"
#include "core/system_param.h"
#include "devices/gpio.h"
#include "hostlink/framing.h"
#include "input/input_check.h"
#include "input/mode_table.h"
#include "logo/bmp.h"
#include "platform/platform.h"

namespace c812 {

struct Globals : ParamStore,
                 SystemParams,
                 ChipAccessState,
                 MainLoopState,
                 ModeTableState,
                 InputCheckState,
                 HostLinkState,
                 LogoState,
                 GpioState {
    Platform os;
};

extern Globals g;

} // namespace c812
