// The host's picture settings of a channel: colour, sharpness, noise
// reduction, deinterlacer options, flips and rotation, and the automatic
// re-adjustment. Each setter stores its value at the channel's index and then
// applies it; unless noted, applying is one complete rebuild of that channel,
// so every setting reaches the chip through the same programming path.
// Values are stored as given (the pipeline masks them to its registers);
// settings marked signed take a 16-bit host value as two's complement.
#pragma once

namespace c812 {

// Colour front end (signed: brightness).
void Set_BrightnessR(int channel, int v);
void Set_BrightnessG(int channel, int v);
void Set_BrightnessB(int channel, int v);
void Set_ContrastR(int channel, int v);
void Set_ContrastG(int channel, int v);
void Set_ContrastB(int channel, int v);
// Store only; Set_Contrast_Set_All applies the three together with one rebuild.
void Set_ContrastR_NOT_SET(int channel, int v);
void Set_ContrastG_NOT_SET(int channel, int v);
void Set_ContrastB_NOT_SET(int channel, int v);
// v is not used.
void Set_Contrast_Set_All(int channel, int v);
void Set_Chromaticity_Y(int channel, int v);
void Set_Chromaticity_U(int channel, int v);
void Set_Chromaticity_V(int channel, int v);
// Signed, in degrees.
void Set_Hue(int channel, int v);
void Set_Color_Temperature(int channel, int v);
void Set_Gamma_Mode(int channel, int v);
void Set_Color_Invert(int channel, int v);
void Set_Input_Signal_Format(int channel, int v);
// Reprograms the colour front end only: no rebuild.
void Set_Background_Color(int channel, int v);

// Sharpness (signed): the filters first, then the rebuild.
void Set_H_Sharpness(int channel, int v);
void Set_V_Sharpness(int channel, int v);

// Noise reduction.
void Set_Horizontal_NR(int channel, int v);
void Set_Vertical_NR(int channel, int v);
void Set_Temporal_NR(int channel, int v);
void Set_Block_NR(int channel, int v);
void Set_Mosquito_NR(int channel, int v);
void Set_Combing_NR(int channel, int v);

// Deinterlacer.
// Off makes the deinterlacer see the input as progressive; on restores the
// scan mode of the identified input.
void Set_De_interlacing_Enable(int channel, int v);
void Set_Delay_Time(int channel, int v);
void Set_Enable_2_2PD_Time(int channel, int v);
void Set_2_2PD_Time(int channel, int v);
void Set_Enable_2_3PD_Time(int channel, int v);
void Set_2_3PD_Time(int channel, int v);
void Set_Motion_Detection_Sensitivity(int channel, int v);
void Set_Diagonal_Correction(int channel, int v);
// Two rebuilds in a row.
void Set_24sF_Mode(int channel, int v);

// Flips and rotation.
void Set_Up_side_down(int channel, int v);
// The rebuild, then the output timing.
void Set_Horiz_Flip(int channel, int v);
// A rotated picture is handled as progressive; switching the rotation off
// restores the identified scan mode while the deinterlacer is on. The
// rebuild, then the output timing.
void Set_90Degree_Flip(int channel, int v);

// Drops the manual input start offsets, measures the input again and
// rebuilds the channel with fresh default windows; the signal ID is kept.
void Set_Auto_Adjust_Picture(int channel);

} // namespace c812
