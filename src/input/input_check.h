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
// 1 when the channel's input must be identified again. A further input
// (selections 2 and 3) counts as changed when what the channel sees of it
// (presence and family while its front end takes it, else "not routed")
// differs from what it saw at the channel's last identification.
int check_input(int channel);
// check_input after the chip flagged a change on the channel's front end:
// for a further input, whose status cannot tell formats of one family
// apart, the flag itself is the change.
int check_input_on_change(int channel);
// The channel selects a further input (2 or 3).
bool further_input_selected(int channel);
// The further-input status says a signal is present.
bool further_input_present();
// What the further-input status reads: -1 no signal, else 0 or 2 by the family bit.
int further_input_status();
// Called as the channel is identified: keeps what it sees of the further
// input it selects.
void note_further_input(int channel);
void Video_Input_Variable_Init();

// Field rate in hundredths of a hertz from a master-clock line period count
// and a line count; degenerate counts give 0, which matches no format.
int field_rate_from_counts(int line_period, int lines);

} // namespace c812
