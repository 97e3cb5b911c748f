// A device on a simulated I2C bus, as the bus sees it: a START (or repeated
// START) that addresses it, the bytes of a write or a read message, and the
// STOP that ends the transfer. A device whose registers react to what is
// written (a receiver reporting a hot-plug, a transmitter that latches)
// implements these hooks; the plain register file is the simplest one.
#pragma once

#include <cstdint>
#include <span>

namespace c812::sim {

class I2cDevice {
  public:
    virtual ~I2cDevice() = default;

    // A device that does not answer acknowledges nothing, not even its address.
    virtual bool answers() const = 0;
    // A message to this device begins: it acknowledged its address.
    virtual void start() {}
    // The transfer that addressed this device ended, also after a byte that
    // was not acknowledged.
    virtual void stop() {}
    // A write message. False when a byte is not acknowledged; the bus then
    // ends the transfer.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // A read message: the device fills every byte.
    virtual void read(std::span<std::uint8_t> bytes) = 0;
};

} // namespace c812::sim
