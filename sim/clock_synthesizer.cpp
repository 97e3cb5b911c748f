/*
 * Follows the pins edge by edge, keeping the last 24 data bits, and computes frequencies on
 * request from the word last strobed in.
 */
#include "sim/clock_synthesizer.h"

namespace c812::sim {
namespace {

constexpr std::uint32_t kWordMask = 0xFFFFFF;
constexpr std::uint32_t kDivideBy4 = 3;

} // namespace

void ClockSynthesizer::pin_changed(int pin, bool level) {
    if (!level)
        return;
    if (pin == pins_.clock) {
        shift_ = ((shift_ << 1) | (gpio_.level(pins_.data) ? 1u : 0u)) & kWordMask;
        if (bits_in_ < kWordBits)
            ++bits_in_;
    } else if (pin == pins_.strobe && bits_in_ == kWordBits) {
        word_ = shift_;
        programmed_ = true;
    }
}

double ClockSynthesizer::vco_hz() const {
    if (!programmed_)
        return 0.0;
    // Word 0x030000 gives 2 x 14318180 x 8 / 2 = 114545440 Hz here and 28636360 Hz after the
    // divide by 4.
    return 2.0 * kReferenceHz * multiplier() / reference_divider();
}

double ClockSynthesizer::frequency_hz() const {
    std::uint32_t output_divider = (word_ >> 16) & 7;
    return output_divider == kDivideBy4 ? vco_hz() / 4.0 : 0.0;
}

} // namespace c812::sim
