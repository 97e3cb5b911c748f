/*
 * Binds the I2C byte read and write helpers to the FPGA's bus and address and returns their
 * results unchanged.
 */
#include "devices/front_fpga.h"

#include "devices/i2c_bus.h"

namespace c812 {
namespace {

constexpr int kFpgaBus = 0;
constexpr int kFpgaAddress = 0xA6;

} // namespace

int Front_FPGA_Read(int reg) {
    return C81x_i2c_readb(kFpgaBus, kFpgaAddress, reg);
}

int Front_FPGA_Write(int reg, int value) {
    return C81x_i2c_writeb(kFpgaBus, kFpgaAddress, reg, value);
}

} // namespace c812
