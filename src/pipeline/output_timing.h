// The two output timing generators and the output pixel-clock PLLs.
#pragma once

namespace c812 {

// Output 1's timing on channel 0's bank; the channel 1 copy follows by
// display mode (cleared in mode 0, left to output 2 in mode 5, shared
// otherwise). Also sync polarity, freeze and the output lock.
void set_output();
// Output 2's timing on the channel 1 copy (nothing while its active width is
// 0) and channel 1's output control word.
void set_output_p2();
// Loads output 1's PLL with the PS_REG_PO divider codes.
void load_output1_pll();
// Output 1's PLL, the input-side PLL and output 1's scan mode; blocks 40 ms.
void set_clock();
// Output 2's PLL in display mode 5, its shutdown otherwise.
void set_clock_p2();

} // namespace c812
