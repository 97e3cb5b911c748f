// The memory control of a channel: which input port it takes, whether its
// frame memory is written or frozen, and whether the picture passes through
// the deinterlacer and noise-reduction memory.
#pragma once

namespace c812 {

// Also routes the further inputs (selections 2 and 3) when either channel
// selects one, whichever channel is programmed.
void set_mct(int channel);

} // namespace c812
