/*
 * Derives an output's frame period from its raster totals and PLL codes. A load write latches the
 * codes, and the clock and period are computed afresh from them on each request.
 */
#include "sim/output_frame.h"

#include <utility>

namespace c812::sim {

OutputFrame::OutputFrame(const RegisterFile& registers, const OutputWiring& wiring)
    : registers_(registers), wiring_(wiring), reference_hz_([] { return kPowerUpReferenceHz; }) {}

void OutputFrame::attach(RegisterRoutes& routes) {
    routes.route(kPllBank, wiring_.pll_load, *this);
}

void OutputFrame::set_reference(std::function<double()> reference_hz) {
    reference_hz_ = std::move(reference_hz);
}

std::optional<double> OutputFrame::pixel_clock_hz() const {
    if (!pll_)
        return std::nullopt;
    const int division = wiring_.division[pll_->divider < 3 ? pll_->divider : 3];
    // Code 22 for feedback, 1 for reference and 1 for the divider on output 1 give 27 MHz x 22 /
    // (2 x 4) = 74.25 MHz.
    return reference_hz_() * (pll_->feedback + wiring_.feedback_offset) /
           ((pll_->reference + 1) * division);
}

double OutputFrame::period_us() const {
    constexpr double kUnprogrammed = 1e6 / kUnprogrammedFrameRate;
    std::uint32_t h = registers_.word(wiring_.timing_bank, kHTotal, 2);
    std::uint32_t v = registers_.word(wiring_.timing_bank, kVTotal, 2);
    std::optional<double> clock = pixel_clock_hz();
    // A feedback sum of 0 gives a clock of 0 Hz, which must not reach the division below.
    if (h == 0 || v == 0 || !clock || !(*clock > 0))
        return kUnprogrammed;
    return (h + 2.0) * (v + 2.0) / *clock * 1e6;
}

void OutputFrame::written(int, int, std::uint8_t value) {
    // Writing 1 loads the divider codes written before it.
    if (value & 0x01)
        pll_ = PllCodes{registers_.get(kPllBank, wiring_.pll_reference),
                        registers_.get(kPllBank, wiring_.pll_feedback),
                        registers_.get(kPllBank, wiring_.pll_divider)};
}

} // namespace c812::sim
