// Locking output 2 to output 1's timing in dual-output mode.
#pragma once

namespace c812 {

// In display mode 5 without genlock: output 2 runs locked to output 1 when
// both have the same active size and frame rate, free otherwise. Other modes
// and genlock leave the lock alone.
void Set_CHA_CHB_Sync();
// The same operation, under the name the custom-timing path uses.
void Set_CHA_CHB_Sync_II();

} // namespace c812
