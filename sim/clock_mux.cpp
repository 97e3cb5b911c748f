/*
 * Derives the selected clock from the two pins at each call, so no state can go stale.
 */
#include "sim/clock_mux.h"

namespace c812::sim {

ClockMux::Source ClockMux::source() const {
    if (!gpio_.is_output(kSelectPin) || !gpio_.is_output(kEnablePin) || gpio_.level(kEnablePin))
        return Source::none;
    return gpio_.level(kSelectPin) ? Source::internal : Source::genlock;
}

} // namespace c812::sim
