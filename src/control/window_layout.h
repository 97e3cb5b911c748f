// The host's arrangement of the two channels: display mode and the frame
// buffer sets that go with it, scaling mode, output and input windows,
// freezing, and which channel and output later commands act on.
#pragma once

namespace c812 {

// Number of layout codes the multi-window command can name.
inline constexpr int kLayoutCodes = 26;

// Output mode of a multi-window layout code: 0 for codes 0-19, the code
// itself for 20-25, -1 for a code outside the table.
int layout_mode(int code);

// Display mode switch. Every code first restores the normal frame buffer
// sets; codes without a mode (1-19, 26 and above) do nothing more.
void Set_Output_Mode(int code);
// The normal and the minimum-delay frame buffer sets of both channels,
// stored and programmed.
void Reset_PS_MEM_SC();
void Set_Output_Mode_MinDelay();

void Set_Scaling_Mode(int v);

// Output window of channel c; the starts are signed 16-bit host values.
void Set_Width(int c, int v);
void Set_Height(int c, int v);
void Set_H_Position(int c, int v);
void Set_V_Position(int c, int v);
// Input window of channel c (the captured part of the input).
void Set_Crop_Width(int c, int v);
void Set_Crop_Height(int c, int v);
void Set_Crop_H_Start(int c, int v);
void Set_Crop_V_Start(int c, int v);
// Zoom and pan set the same input window.
inline void Set_Zoom_H(int c, int v) {
    Set_Crop_Width(c, v);
}
inline void Set_Zoom_V(int c, int v) {
    Set_Crop_Height(c, v);
}
inline void Set_Zoom_Pan_H(int c, int v) {
    Set_Crop_H_Start(c, v);
}
inline void Set_Zoom_Pan_V(int c, int v) {
    Set_Crop_V_Start(c, v);
}
// Applies stored window values with one rebuild of the current channel.
void Set_Window_All_Func();

// Mode 2 freezes channel c (both channels in dual-input mode); any other
// mode unfreezes it. A frozen channel keeps its picture and is not
// re-identified.
void Set_Video_Display_Mode(int c, int mode);

// Channels other than 0 and 1 are refused; the selection stays as it was.
void Set_Current_Layer(int v);
void Set_Channel_Select(int v);

} // namespace c812
