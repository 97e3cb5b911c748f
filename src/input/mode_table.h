// The signal mode table: the catalogue of video formats, loaded once from
// "ORVANTA_SigModeTBL.csv" in the working directory.
#pragma once

#include "core/module_state.h"

namespace c812 {

void Load_Imode_TBL();

} // namespace c812
