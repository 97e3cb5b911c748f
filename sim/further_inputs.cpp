#include "sim/further_inputs.h"

#include "sim/input_routing.h"

namespace c812::sim {
namespace {

constexpr int kStatusBank = 0x18;
constexpr int kFormat = 0x08;
constexpr int kPresence = 0x0A;
constexpr std::uint8_t kPresent = 0x02;
constexpr std::uint8_t kLowRate = 0x01;
constexpr double kLowRateBelowHz = 55.0;

} // namespace

void FurtherInputs::attach(RegisterRoutes& routes) {
    routes.route(kStatusBank, kFormat, *this);
    routes.route(kStatusBank, kPresence, 2, *this);
}

std::uint8_t FurtherInputs::read(int, int reg, std::uint8_t stored) {
    const Signal& signal = inputs_.port(routed_further_port(registers_));
    if (reg == kFormat)
        return signal && signal->rate < kLowRateBelowHz ? kLowRate : 0;
    if (reg == kPresence)
        return signal ? kPresent : 0;
    if (reg == kPresence + 1)
        return 0;
    return stored;
}

} // namespace c812::sim
