#include "sim/chip_inputs.h"

namespace c812::sim {
namespace {

bool valid_port(int port) {
    return port >= 0 && port < kInputPorts;
}

} // namespace

const Signal& ChipInputs::port(int port) const {
    static const Signal nothing;
    return valid_port(port) ? ports_[static_cast<std::size_t>(port)] : nothing;
}

void ChipInputs::set_port(int port, const Signal& signal) {
    if (valid_port(port))
        ports_[static_cast<std::size_t>(port)] = signal;
}

int ChipInputs::port_of_channel(int channel) {
    return channel >= 0 && channel < kChannels ? channel : -1;
}

} // namespace c812::sim
