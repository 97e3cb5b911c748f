// The plainest I2C device: a file of one-byte registers behind a register
// pointer, as the HDMI transceivers and the front FPGA present themselves to
// the host.
#pragma once

#include "sim/i2c_device.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace c812::sim {

class I2cRegisterFile : public I2cDevice {
  public:
    // Registers 0 .. registers-1, all 0 at power-up.
    explicit I2cRegisterFile(int registers, bool answers = true)
        : registers_(static_cast<std::size_t>(std::max(registers, 1))), answers_(answers) {}

    bool answers() const override { return answers_; }
    // The first byte sets the register pointer, the others are stored from
    // there on. An index past the last register is not acknowledged. The
    // pointer wraps after the last register.
    bool write(std::span<const std::uint8_t> bytes) override;
    // Registers from the pointer on.
    void read(std::span<std::uint8_t> bytes) override;

    std::uint8_t reg(int index) const { return registers_.at(static_cast<std::size_t>(index)); }
    void set_reg(int index, std::uint8_t value) {
        registers_.at(static_cast<std::size_t>(index)) = value;
    }
    int size() const { return static_cast<int>(registers_.size()); }

  private:
    void advance() { pointer_ = (pointer_ + 1) % registers_.size(); }

    std::vector<std::uint8_t> registers_;
    bool answers_;
    std::size_t pointer_ = 0;
};

} // namespace c812::sim
