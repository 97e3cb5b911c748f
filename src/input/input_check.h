// Input format identification against the mode table, and the change check
// that tells a real input change from jitter.
#pragma once

#include "core/module_state.h"

namespace c812 {

int GetVFreqC812(int channel);
// One rate measurement in master-clock mode; also hands out the raw counts.
int measure_field_rate(int channel, int& line_period, int& lines);
// First mode table row that the measured counts match, -1 if none.
int match_mode_row(int htotal, int lines, int fv);
int GetInputFormat_ID(int channel);
int check_input(int channel);
void Video_Input_Variable_Init();

// Field rate in hundredths of a hertz from a master-clock line period count
// and a line count; degenerate counts give 0, which matches no format.
int field_rate_from_counts(int line_period, int lines);

} // namespace c812
