// Register access to the devices on the host processor's two I2C buses: one
// combined-transfer request per message, the bus device opened and closed
// around every access. Bus 1 is "/dev/i2c-1"; every other bus number is
// "/dev/i2c-0".
#pragma once

#include <cstdint>
#include <span>

namespace c812 {

// The register index in one write message, then buffer.size() bytes in a
// separate read message into buffer (buffer[0] holds the index meanwhile).
// Returns 1 on success, 0 on failure; an empty buffer or one longer than a
// message can carry transfers nothing.
int C81x_I2C_READ(int bus, int address, int reg, std::span<std::uint8_t> buffer);
// One write message: the register index followed by the data bytes (at most
// 255; a longer run transfers nothing). Returns 1 or 0.
int C81x_I2C_WRITE(int bus, int address, int reg, std::span<const std::uint8_t> data);

// One byte; a failure prints "i2c read fail" and pauses a second. The result
// of a failed read is what the transfer buffer then holds: the register index,
// or 0 when the bus device did not open.
int C81x_i2c_readb(int bus, int address, int reg);
int C81x_i2c_writeb(int bus, int address, int reg, int value);

} // namespace c812
