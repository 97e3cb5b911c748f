// Answers to the host's queries: one data reply per query frame.
#pragma once

namespace c812 {

void Control_Return_CMD(int group, int function, int b4, int b5, int b6);
int Debug_Read_C812A_Reg(int bank, int reg);

} // namespace c812
