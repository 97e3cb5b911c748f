#include "sim/chip_status.h"

#include <cmath>

namespace c812::sim {
namespace {

constexpr std::uint8_t kChangeBits[2] = {0x40 | 0x10, 0x80 | 0x20};

} // namespace

void ChipStatus::attach(RegisterRoutes& routes) {
    routes.route(kBank, kFrameControl, *this);
    routes.route(kBank, kClear, *this);
    routes.route(kBank, kStatus, *this);
}

void ChipStatus::raise_input_change(int channel) {
    if (channel == 0 || channel == 1)
        change_bits_ |= kChangeBits[channel];
}

double ChipStatus::output_frame_period_us() const {
    return output_.period_us();
}

std::int64_t ChipStatus::frame_at(std::int64_t time_us) const {
    return static_cast<std::int64_t>(
        std::floor(static_cast<double>(time_us) / output_frame_period_us()));
}

std::uint8_t ChipStatus::read(int, int reg, std::uint8_t stored) {
    if (reg != kStatus)
        return stored;
    // Both instants are placed in the current period, so a period changed
    // while armed still gives the next frame start.
    bool frame_seen = frame_armed_ && frame_at(clock_.now_us()) > frame_at(armed_at_us_);
    return static_cast<std::uint8_t>(change_bits_ | (frame_seen ? kFrameBit : 0));
}

void ChipStatus::written(int, int reg, std::uint8_t value) {
    if (reg == kClear) {
        change_bits_ &= static_cast<std::uint8_t>(~value);
    } else if (reg == kFrameControl) {
        // Enabling the frame bit clears it until the next frame starts.
        frame_armed_ = (value & kFrameBit) != 0;
        armed_at_us_ = clock_.now_us();
    }
}

} // namespace c812::sim
