// The memory control of a channel: which input port it takes, whether its
// frame memory is written or frozen, and whether the picture passes through
// the deinterlacer and noise-reduction memory.
#pragma once

namespace c812 {

// Also routes the further inputs (selections 2 and 3) when either channel
// selects one, whichever channel is programmed.
void set_mct(int channel);

// The input selection that the channel's front end takes as set_mct last
// programmed it, read back from the chip: 0 or 1 a port, 2 or 3 the further
// input that the shared further-input path takes; -1 before the channel was
// programmed.
int routed_input(int channel);

} // namespace c812
