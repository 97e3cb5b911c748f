// Dual-input mode: one wide picture arrives split over both inputs, channel 0
// carrying the left half and channel 1 the right half of each line. Both
// halves are written side by side into one shared set of frame buffers.
#pragma once

namespace c812 {

// Host operation: stores the mode and the joined width, then switches the
// chip into or out of the mode for the current display mode.
void Set_Dual_Input(int channel, int on, int width);
// Switch for the one-output display modes and for display mode 5, where the
// joined picture is split again over both outputs. The channel is not used.
void Dual_Input(int channel, int width);
void Dual_Mode_Dual_Input(int channel, int width);

// Joined layout for one output: the right half starts 960 pixels in.
void Reset_Dual_In_Memory();
// Joined layout split over both outputs, for both channel banks.
void Reset_Dual_Mode_Dual_In_Memory(int channel, int width);
// The split layout of bank 0 or 1; any other bank is left alone. The channel
// is not used.
void Reset_Dual_Mode_Dual_In_Memory_CH(int channel, int bank, int width);

// Scaler frame-buffer registers. The four buffers are passed in their own
// order; the display reads them as 3, 0, 1, 2 while the capture fills
// 0, 1, 2, 3.
void set_frame_read_buffers(int channel, const int (&buffers)[4]);
void set_frame_write_buffers(int channel, const int (&buffers)[4]);
// Read and write line pitch, in units of 512 bytes.
void set_frame_pitch(int channel, int pitch);
// The four shared buffers of the joined picture, offset by x pixels.
void set_joined_read_buffers(int channel, int x);
void set_joined_write_buffers(int channel, int x);
// Both sets and the joined picture's line pitch.
void set_joined_buffers(int channel, int read_x, int write_x);

} // namespace c812
