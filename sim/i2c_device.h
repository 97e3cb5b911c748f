// A device on a simulated I2C bus: a file of one-byte registers behind a
// register pointer, as the HDMI transceivers and the front FPGA present
// themselves to the host.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace c812::sim {

class I2cDevice {
  public:
    // Registers 0 .. registers-1, all 0 at power-up.
    explicit I2cDevice(int registers, bool answers = true)
        : registers_(static_cast<std::size_t>(std::max(registers, 1))), answers_(answers) {}

    // A device that does not answer acknowledges nothing.
    bool answers() const { return answers_; }

    // A write message: the first byte sets the register pointer, the others
    // are stored from there on. False when a byte is not acknowledged: an
    // index past the last register. The pointer wraps after the last register.
    bool write(std::span<const std::uint8_t> bytes);
    // A read message: registers from the pointer on.
    void read(std::span<std::uint8_t> bytes);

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
