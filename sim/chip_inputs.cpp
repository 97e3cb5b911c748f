/*
 * Stores port signals and channel routing, ignoring writes with numbers out of range.
 */
#include "sim/chip_inputs.h"

namespace c812::sim {
namespace {

bool valid_port(int port) {
    return port >= 0 && port < kInputPorts;
}

} // namespace

const Signal& ChipInputs::port(int port) const {
    // Static because a reference is returned, which must stay valid after the call.
    static const Signal nothing;
    return valid_port(port) ? ports_[static_cast<std::size_t>(port)] : nothing;
}

void ChipInputs::set_port(int port, const Signal& signal) {
    if (valid_port(port))
        ports_[static_cast<std::size_t>(port)] = signal;
}

namespace {

bool valid_channel(int channel) {
    return channel >= 0 && channel < kChannels;
}

} // namespace

int ChipInputs::port_of_channel(int channel) const {
    // Passing the -1 on to port yields no signal, which is what channel_signal relies on.
    return valid_channel(channel) ? channel_ports_[static_cast<std::size_t>(channel)] : -1;
}

void ChipInputs::route(int channel, int port) {
    if (valid_channel(channel) && valid_port(port))
        channel_ports_[static_cast<std::size_t>(channel)] = port;
}

} // namespace c812::sim
