// Which input a channel's front end takes, as the memory control word routes
// it: the word's layout, which the memory control (pipeline/memory_control)
// programs, and its read-back, which the input check needs.
#pragma once

namespace c812 {

// Selections from here on are the further inputs, which share one path.
inline constexpr int kFirstFurtherInput = 2;

// A channel's byte of kMemoryControl: bits 0-1 enable the channel, bits 2-3
// take port 1, port 2 or a further input.
inline constexpr int kChannelEnable = 0x03;
inline constexpr int kPortShift = 2;
inline constexpr int kPortBits = 0x03;

// The input selection that the channel's front end takes as set_mct last
// programmed it, read back from the chip: 0 or 1 a port, 2 or 3 the further
// input that the shared further-input path takes; -1 before the channel was
// programmed.
int routed_input(int channel);

} // namespace c812
