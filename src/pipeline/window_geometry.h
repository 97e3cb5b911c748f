// Default input and output windows of a channel from the measured input,
// the panel, the display mode and the scaling mode. Programs no register.
#pragma once

namespace c812 {

void calc_input_window_init(int channel);
void calc_display_window_init(int channel);
void calc_display_window_p2();

} // namespace c812
