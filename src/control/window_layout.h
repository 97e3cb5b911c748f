// Host selection of the channel and output that later commands act on.
#pragma once

namespace c812 {

// Channels other than 0 and 1 are refused; the selection stays as it was.
void Set_Current_Layer(int v);
void Set_Channel_Select(int v);
// The normal frame buffer sets of both channels, stored and programmed.
void Reset_PS_MEM_SC();

} // namespace c812
