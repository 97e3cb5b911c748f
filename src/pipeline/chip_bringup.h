// One-time bring-up of the video processor at start-up: board pins and clock
// devices, the registers that never change afterwards with the frame-memory
// layout of both channels, the DDR3 memory interface, and cleared input
// measurements.
#pragma once

namespace c812 {

// Pin 20 as output, then the LVDS, synthesizer, multiplexer and genlock lines.
void cvr_hwinit3();
// Fixed registers and frame-memory layout of both channels, and the
// deinterlacer look-up tables.
void set_fix_reg();
// DDR3 interface timing, then its start sequence with a pause after each step.
void set_ddr3if();
// Clears the measured-input records of both channels.
void set_frontend();

// The scaler's frame-buffer addresses and line pitch of channel c from the
// memory map: the part of the layout that a rotation replaces.
void set_scaler_frame_memory(int c);

} // namespace c812
