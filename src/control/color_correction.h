// Host operations on the memory-colour correction amounts (blue, green,
// skin) of a channel; each rewrites the part of the chroma table its amount
// affects, spread over main-loop passes.
#pragma once

namespace c812 {

// type 0 blue, 1 green, 2 skin colour; other types change nothing.
void Set_Color_Correction(int channel, int type, int value);
void Set_Color_Correction_Blue();
void Set_Color_Correction_GREEN();
void Set_Color_Correction_SKIN_COLOR();

} // namespace c812
