/*
 * Ties each output's register access to one bus number and device address, so callers pass just a
 * register index and, for writes, a value. Results, including those of failed transfers, are the
 * I2C byte helpers' own.
 */
#include "devices/hdmi_transmitter.h"

#include "devices/i2c_bus.h"

namespace c812 {
namespace {

constexpr int kTransmitterBus = 1;
constexpr int kOutput1Address = 0x98;
constexpr int kOutput2Address = 0x9A;

} // namespace

int IT6613_OUT_1_Read_Byte(int reg) {
    return C81x_i2c_readb(kTransmitterBus, kOutput1Address, reg);
}

int IT6613_OUT_1_Write_Byte(int reg, int value) {
    return C81x_i2c_writeb(kTransmitterBus, kOutput1Address, reg, value);
}

int IT6613_OUT_2_Read_Byte(int reg) {
    return C81x_i2c_readb(kTransmitterBus, kOutput2Address, reg);
}

int IT6613_OUT_2_Write_Byte(int reg, int value) {
    return C81x_i2c_writeb(kTransmitterBus, kOutput2Address, reg, value);
}

} // namespace c812
