// The host processor's two simulated I2C buses behind "/dev/i2c-0" and
// "/dev/i2c-1": the combined-transfer request of the Linux I2C character
// device, the devices fitted on each bus, and the record of every transfer.
#pragma once

#include "sim/i2c_device.h"
#include "sim/i2c_register_file.h"

#include <array>
#include <cstdint>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace c812::sim {

inline constexpr int kI2cBusCount = 2;

struct I2cMessage {
    int address; // the message's address field
    bool read;
    std::vector<std::uint8_t> data; // written, or returned by the device
    bool operator==(const I2cMessage&) const = default;
};

// The messages of one request that reached the bus, up to the one that
// failed.
struct I2cTransfer {
    std::vector<I2cMessage> messages;
    bool failed;
    bool operator==(const I2cTransfer&) const = default;
};

class I2cBus {
  public:
    // A device at an address field; an earlier one there is replaced.
    I2cDevice& fit(int address, std::unique_ptr<I2cDevice> device);
    // nullptr when nothing is fitted at the address.
    I2cDevice* device(int address);
    // The device at the address when it is a plain register file (for tests
    // and the board file's presets); nullptr otherwise.
    I2cRegisterFile* register_file(int address);

    // The I2C_RDWR request: the messages in order, each to the device at its
    // address field, each begun by a (repeated) START; the STOP at its end
    // reaches every device it addressed. Returns the number of messages, or -1 with errno: EINVAL
    // or EFAULT for a malformed request, ENXIO when no device acknowledges its
    // address, EIO when a data byte is not acknowledged. Read data reaches the
    // caller's buffers only when the whole transfer succeeded.
    int transfer(const i2c_rdwr_ioctl_data& request);

    const std::vector<I2cTransfer>& transfers() const { return transfers_; }
    void clear_transfers() { transfers_.clear(); }
    // Transfers are recorded unless a long run turns the record off.
    void keep_transfers(bool keep) { keep_transfers_ = keep; }

  private:
    std::map<int, std::unique_ptr<I2cDevice>> devices_;
    std::vector<I2cTransfer> transfers_;
    bool keep_transfers_ = true;
};

// The board's buses: on bus 0 the receiver of input 1 (0x90) and the front
// FPGA (0xA6, 139 registers), on bus 1 the receiver of input 2 (0x90) and the
// transmitters of outputs 1 (0x98) and 2 (0x9A). presence (bus, address) ->
// answers: a fitted device listed absent does not answer; an address listed
// present that carries no device gets a plain 256-register file.
std::array<I2cBus, kI2cBusCount>
board_i2c_buses(const std::map<std::pair<int, int>, bool>& presence);

} // namespace c812::sim
