// The two HDMI transmitters on I2C bus 1: output 1 at address 0x98, output 2
// at 0x9A.
#pragma once

namespace c812 {

int IT6613_OUT_1_Read_Byte(int reg);
int IT6613_OUT_1_Write_Byte(int reg, int value);
int IT6613_OUT_2_Read_Byte(int reg);
int IT6613_OUT_2_Write_Byte(int reg, int value);

} // namespace c812
