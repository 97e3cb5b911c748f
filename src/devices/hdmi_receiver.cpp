/*
 * Passes register reads and writes straight to the I2C byte helpers; the caller supplies bus and
 * address.
 */
#include "devices/hdmi_receiver.h"

#include "devices/i2c_bus.h"

namespace c812 {

int IT6605_readb(int bus, int address, int reg) {
    return C81x_i2c_readb(bus, address, reg);
}

int IT6605_writeb(int bus, int address, int reg, int value) {
    return C81x_i2c_writeb(bus, address, reg, value);
}

} // namespace c812
