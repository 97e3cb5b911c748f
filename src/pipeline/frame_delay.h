// The delay of a channel's output behind its input.
#pragma once

namespace c812 {

// Writes the delay, in groups of 8 output lines, to the channel's frame delay
// register. second is non-zero for channel 1 feeding output 2 in display
// mode 5. Without an input rate, an output rate, a pixel clock or the totals
// the delay cannot be computed and the minimum 2 is written.
void set_flddly(int second, int channel);

} // namespace c812
