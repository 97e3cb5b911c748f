// The signals at the chip's four input ports and which port feeds each of
// the two processing channels.
#pragma once

#include "sim/timings.h"

#include <array>
#include <optional>

namespace c812::sim {

inline constexpr int kInputPorts = 4;
inline constexpr int kChannels = 2;

// A port's signal, or nothing.
using Signal = std::optional<VideoTiming>;

class ChipInputs {
  public:
    explicit ChipInputs(const std::array<Signal, kInputPorts>& ports = {}) : ports_(ports) {}

    // Nothing for a port number out of range.
    const Signal& port(int port) const;
    void set_port(int port, const Signal& signal);

    // The port that feeds a channel, at power-up port 0 channel 0 and port 1
    // channel 1; -1 for no channel.
    int port_of_channel(int channel) const;
    // Ignored for a channel or port out of range.
    void route(int channel, int port);
    const Signal& channel_signal(int channel) const { return port(port_of_channel(channel)); }

  private:
    std::array<Signal, kInputPorts> ports_;
    std::array<int, kChannels> channel_ports_{0, 1};
};

} // namespace c812::sim
