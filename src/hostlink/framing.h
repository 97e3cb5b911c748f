// Host line intake and the two reply forms: acknowledgement and data reply.
#pragma once

#include "core/module_state.h"

#include <cstddef>
#include <cstdint>

namespace c812 {

// One intake step; returns false when no line was waiting.
bool Communicate_Device_RW();
void Send_ACK();
void sendPc_data(int b0, int b1, int b2, int b3);
int Get_CMD(const char* line);
std::uint8_t HexCharToByte(const char* text);
int ASCII_2_INT(char c);
unsigned String_Search(const char* text, const char* pattern);
void Rs232_Receive_Command_Clr();

} // namespace c812
