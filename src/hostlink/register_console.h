// The plain-text register console on the host line: single registers of the
// HDMI receivers and transmitters and the front FPGA, single C812A registers
// and C812A bank dumps. Everything it prints is text; it never replies with a
// frame.
#pragma once

namespace c812 {

// A line that contains "read".
void Console_Read(const char* line);
// A line that contains "write" (and no "read").
void Console_Write(const char* line);
// Registers 0x00-0x7F of one bank, sixteen to a row, without channel offset.
void Read_C812A_BANK(int bank);

} // namespace c812
