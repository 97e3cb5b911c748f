#include "sim/output_frame.h"

#include <utility>

namespace c812::sim {
namespace {

// Output division of the divider codes 0, 1, 2 and any other.
int output_division(int code) {
    constexpr int kDivision[] = {2, 4, 8};
    return code < 3 ? kDivision[code] : 16;
}

} // namespace

OutputFrame::OutputFrame(const RegisterFile& registers)
    : registers_(registers), reference_hz_([] { return kPowerUpReferenceHz; }) {}

void OutputFrame::attach(RegisterRoutes& routes) {
    routes.route(kPllBank, kPllLoad, *this);
}

void OutputFrame::set_reference(std::function<double()> reference_hz) {
    reference_hz_ = std::move(reference_hz);
}

std::optional<double> OutputFrame::pixel_clock_hz() const {
    if (!pll_)
        return std::nullopt;
    return reference_hz_() * pll_->feedback /
           ((pll_->reference + 1) * output_division(pll_->divider));
}

double OutputFrame::period_us() const {
    constexpr double kUnprogrammed = 1e6 / kUnprogrammedFrameRate;
    std::uint32_t h = registers_.word(kTimingBank, kHTotal, 2);
    std::uint32_t v = registers_.word(kTimingBank, kVTotal, 2);
    std::optional<double> clock = pixel_clock_hz();
    if (h == 0 || v == 0 || !clock || !(*clock > 0))
        return kUnprogrammed;
    return (h + 2.0) * (v + 2.0) / *clock * 1e6;
}

void OutputFrame::written(int, int, std::uint8_t value) {
    // Writing 1 loads the divider codes written before it.
    if (value & 0x01)
        pll_ =
            PllCodes{registers_.get(kPllBank, kPllReference),
                     registers_.get(kPllBank, kPllFeedback), registers_.get(kPllBank, kPllDivider)};
}

} // namespace c812::sim
