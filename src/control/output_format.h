// The host's choice of each output's timing: a row of the signal mode table
// or a custom timing given value by value, its clocks and programming, and
// the genlock switches. Output index 0 is output 1, any other output 2.
#pragma once

namespace c812 {

// Above this active width an output runs in wide mode.
inline constexpr int kWideOutputWidth = 2176;
// From this pixel clock on the synthesizer runs at half the rate and the
// output PLL doubles it.
inline constexpr int kHalvedClockHz = 50000000;

// Applies mode table row `row` to output o; 1, or 0 after "no format param"
// for an empty row or a row beyond the table (nothing is stored then).
int Set_Output_Format(int o, int row);

// The custom timing: each setter only stores; Set_All applies (id is only
// printed).
void Set_Custom_Output_Timing_H_Total(int o, int v);
void Set_Custom_Output_Timing_H_Active(int o, int v);
// The start is the back porch plus the sync width stored at that moment.
void Set_Custom_Output_Timing_H_Back_Porch(int o, int v);
void Set_Custom_Output_Timing_H_Sync(int o, int v);
void Set_Custom_Output_Timing_H_Rate(int o, int v);
// A non-zero value clears the polarity bit, 0 sets it.
void Set_Custom_Output_Timing_H_Polarity(int o, int v);
void Set_Custom_Output_Timing_V_Total(int o, int v);
void Set_Custom_Output_Timing_V_Active(int o, int v);
void Set_Custom_Output_Timing_V_Back_Porch(int o, int v);
void Set_Custom_Output_Timing_V_Sync(int o, int v);
// Frame rate in hundredths of a hertz.
void Set_Custom_Output_Timing_V_Rate(int o, int v);
void Set_Custom_Output_Timing_V_Polarity(int o, int v);
void Set_Custom_Output_Timing_Interlaced(int o, int v);
void Set_Custom_Output_Timing_H_Start(int o, int v);
void Set_Custom_Output_Timing_V_Start(int o, int v);
void Set_Custom_Output_Timing_Set_All(int o, int id);

// The custom timing operations by the host's value number: 0 H total ... 14
// V start, 15 Set_All.
inline constexpr int kCustomTimingValues = 16;
using CustomTimingSetter = void (*)(int o, int v);
extern const CustomTimingSetter kCustomTimingSetters[kCustomTimingValues];

// Program an output from its stored timing: wide-output flag, clocks,
// windows, LVDS mode, a picture build and the output restarts.
void Set_Output_CH1_Format_Func();
void Set_Output_CH2_Format_Func();

// Synthesizer frequency for an output's pixel clock; sets the output's PLL
// divider codes so that the PLL makes the pixel clock from it.
int output1_synthesizer_clock(int pclk);
int output2_synthesizer_clock(int pclk);

void Set_Output_Genlock_OnOff(int v);
void Set_Genlock_Output_Format_PLL(int o, int unused);
void Set_Genlock_Output_Format_PLL_Close(int o, int unused);
// Bit 6 of the pulse register set for 500 ms, then cleared for 500 ms.
void Set_Genlock_Output_One_Shot(int o, int unused);

} // namespace c812
