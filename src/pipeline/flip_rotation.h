// Mirrored, upside-down and 90-degree rotated display of a channel.
#pragma once

namespace c812 {

// Mirror and upside-down read of the scaler frame buffers; with a rotation
// mode set only the mirror is changed.
void set_flip(int channel);

// mode 1 and 2: the two rotations through the rotation engine, with the
// scaler programmed for the transposed window; mode 0 switches the engine off
// and programs the normal window; other modes only program the transposed
// window. ihw, ivw, ohw, ovw are the channel's input and output window sizes.
void Set90degreeRotationC812(int channel, int mode, int ihw, int ivw, int ohw, int ovw);

} // namespace c812
