#include "sim/i2c_register_file.h"

namespace c812::sim {

bool I2cRegisterFile::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return true;
    if (bytes[0] >= registers_.size())
        return false;
    pointer_ = bytes[0];
    for (std::uint8_t value : bytes.subspan(1)) {
        registers_[pointer_] = value;
        advance();
    }
    return true;
}

void I2cRegisterFile::read(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& value : bytes) {
        value = registers_[pointer_];
        advance();
    }
}

} // namespace c812::sim
