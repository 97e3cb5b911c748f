// The two HDMI receivers: input 1 on I2C bus 0, input 2 on bus 1, both at
// address 0x90.
#pragma once

namespace c812 {

inline constexpr int kReceiverAddress = 0x90;

int IT6605_readb(int bus, int address, int reg);
int IT6605_writeb(int bus, int address, int reg, int value);

} // namespace c812
