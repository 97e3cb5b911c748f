// The front FPGA: 139 one-byte registers on I2C bus 0, address 0xA6.
#pragma once

namespace c812 {

inline constexpr int kFrontFpgaRegisters = 139;

int Front_FPGA_Read(int reg);
int Front_FPGA_Write(int reg, int value);

} // namespace c812
