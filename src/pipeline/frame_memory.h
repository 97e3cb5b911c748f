// Register words of a channel's scaler frame buffers (bank 0x0B, channel 1's
// copy eleven banks up): four read addresses, four write addresses, and the
// read and write line pitch in units of 512 bytes.
#pragma once

namespace c812 {

inline constexpr int kFrameReadAddress[4] = {0x0B0804, 0x0B0C04, 0x0B1004, 0x0B1404};
inline constexpr int kFrameWriteAddress[4] = {0x0B1804, 0x0B1C04, 0x0B2004, 0x0B2404};
inline constexpr int kFrameReadPitch = 0x0B2801;
inline constexpr int kFrameWritePitch = 0x0B2901;

} // namespace c812
