/*
 * Answers status reads for two input ports straight from the present signal, keeping nothing
 * itself, so a change of signal shows at the next read. Each table row ties one register bank to
 * one port.
 */
#include "sim/further_inputs.h"

namespace c812::sim {
namespace {

struct StatusBank {
    int bank;
    int port;
};

constexpr StatusBank kStatusBanks[] = {{0x18, 2}, {0x19, 3}};
constexpr int kFormat = 0x08;
constexpr int kPresence = 0x0A;
constexpr std::uint8_t kPresent = 0x02;
constexpr std::uint8_t kLowRate = 0x01;
constexpr double kLowRateBelowHz = 55.0;

} // namespace

void FurtherInputs::attach(RegisterRoutes& routes) {
    for (const StatusBank& b : kStatusBanks) {
        routes.route(b.bank, kFormat, *this);
        routes.route(b.bank, kPresence, 2, *this);
    }
}

std::uint8_t FurtherInputs::read(int bank, int reg, std::uint8_t stored) {
    // attach() routes just the two banks of the table, so a bank that is not the second row's is
    // taken as the first's.
    const StatusBank& status = bank == kStatusBanks[1].bank ? kStatusBanks[1] : kStatusBanks[0];
    const Signal& signal = inputs_.port(status.port);
    if (reg == kFormat)
        return signal && signal->rate < kLowRateBelowHz ? kLowRate : 0;
    // Without a signal the rate bit reads 0 too, as it does at 60 Hz, so only this register tells
    // the two cases apart.
    if (reg == kPresence)
        return signal ? kPresent : 0;
    if (reg == kPresence + 1)
        return 0;
    return stored;
}

} // namespace c812::sim
