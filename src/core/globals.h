// The single aggregate of all process-wide state. A fresh instance is the
// state at process start; tests reset the program by assigning one.
#pragma once

#include "core/chip_access.h"
#include "core/module_state.h"
#include "core/param_store.h"
#include "core/system_param.h"
#include "platform/platform.h"

namespace c812 {

struct Globals : ParamStore,
                 SystemParams,
                 ChipAccessState,
                 MainLoopState,
                 ModeTableState,
                 InputCheckState,
                 HostLinkState,
                 FirmwareUpdateState,
                 LogoState,
                 OsdState,
                 GpioState,
                 ColorTableState {
    Platform os;
};

extern Globals g;

} // namespace c812
