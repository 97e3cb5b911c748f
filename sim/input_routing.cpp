#include "sim/input_routing.h"

namespace c812::sim {
namespace {

constexpr int kControlBank = 0x00;
constexpr int kControlByte[kChannels] = {0x01, 0x02};
constexpr int kFurtherBank = 0x18;
constexpr int kFurtherSelect = 0x4A;

constexpr std::uint8_t kEnableBits = 0x03;
constexpr int kPortShift = 2;
constexpr std::uint8_t kPortBits = 0x03;
constexpr int kFurtherPort = 2;

} // namespace

int routed_further_port(const RegisterFile& registers) {
    return kFurtherPort + (registers.get(kFurtherBank, kFurtherSelect) & 0x01);
}

void InputRouting::attach(RegisterRoutes& routes) {
    for (int reg : kControlByte)
        routes.route(kControlBank, reg, *this);
    routes.route(kFurtherBank, kFurtherSelect, *this);
}

int InputRouting::routed_port(int channel) const {
    std::uint8_t control = registers_.get(kControlBank, kControlByte[channel]);
    if ((control & kEnableBits) == 0)
        return channel;
    int port = (control >> kPortShift) & kPortBits;
    if (port < kFurtherPort)
        return port;
    return routed_further_port(registers_);
}

void InputRouting::written(int, int, std::uint8_t) {
    // Both channels are checked on each write, because they share the further-input select.
    for (int channel = 0; channel < kChannels; ++channel) {
        int port = routed_port(channel);
        // Writing the same routing again must not raise an input change.
        if (port == inputs_.port_of_channel(channel))
            continue;
        inputs_.route(channel, port);
        status_.raise_input_change(channel);
    }
}

} // namespace c812::sim
