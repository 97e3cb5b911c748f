// The signal mode table: the catalogue of video formats, loaded once from
// "ORVANTA_SigModeTBL.csv" in the working directory.
#pragma once

#include "core/module_state.h"

namespace c812 {

void Load_Imode_TBL();
// The rows the loader would read from a table file; -1 if it cannot be opened.
int Count_Imode_TBL_Rows(const char* path);

} // namespace c812
