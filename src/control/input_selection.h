// The host's choice of the input each channel shows, and the forced fresh
// identification of the inputs.
#pragma once

namespace c812 {

void Set_Input_Select(int c, int sel);
void Set_Input_Select_Channel_PORT1();
void Set_Input_Select_Channel_PORT2();
void Set_Check_Input_Source(int src);
void Set_Intput_Format_HTotal(int c, int v);
void Set_Intput_Format_VTotal(int c, int v);
void Set_Intput_Format_ACT_HW(int c, int v);
void Set_Intput_Format_ACT_VW(int c, int v);

} // namespace c812
