// Blending of the two windows in the output mixer: the alpha of each window
// outside the overlap, inside it, and of the area outside both, the timed
// cross-fade between the channels, and the colour key. Alpha values go to
// the mixer registers at once; the colour key is programmed by the next
// picture build, so its setters rebuild.
#pragma once

namespace c812 {

// Full-area alpha of a channel's window and the alpha total of the overlap
// (channel 0's share there is max minus channel 1's alpha).
void Set_CH1_Full_Area_Alpha(int a, int max);
void Set_CH2_Full_Area_Alpha(int a, int max);
void Set_CH1_Not_Overlay_Area_Alpha(int a);
void Set_CH2_Not_Overlay_Area_Alpha(int a);
void Set_CH1_Overlay_Area_Alpha(int a);
void Set_CH2_Overlay_Area_Alpha(int a);
void Set_Outside_Of_CH1_And_CH2_Area_Alpha(int a);
// Only the named channel's registers: with the overlap pair (PIP) or with
// that channel's byte of the overlap register (standard layouts).
void Set_PIPMode_Layer_Full_Area_Alpha(int c, int a, int max);
void Set_STDMode_Layer_Full_Area_Alpha(int c, int a);

// Cross-fade duration in tenths of a second; stored only.
void Set_CH1CH2_FadeInFadeOut_Time(int t);
// dir 0 fades channel 0 out and channel 1 in, dir 1 the reverse, any other
// dir does nothing. end is the final alpha of the channel faded in, t the
// duration in tenths of a second (0: one unpaused step per alpha unit). Blocks
// for the whole fade on the program's clock; afterwards the alphas are 0 and end.
void Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(int dir, int end, int t);

// One colour key for the system, programmed by rebuilding the channel given.
void Set_ColorKeyOnOff(int c, int side, int on);
void Set_ColorKeyRed(int c, int min, int max);
void Set_ColorKeyGreen(int c, int min, int max);
void Set_ColorKeyBlue(int c, int min, int max);
void Set_ColorKeyAlpha(int c, int a);

// Mixer programming from the stored values. The overlap register is written
// only while channel 1's alpha does not exceed the alpha total.
void Full_Area_Alpha();
void PIPMode_Layer_Full_Area_Alpha(int c);
void STDMode_Layer_Full_Area_Alpha(int c);
void Not_Overlay_Area_Alpha();
void Overlay_Area_Alpha();
void Outside_Of_CH1_CH2_Area_Alpha();

} // namespace c812
