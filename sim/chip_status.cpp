#include "sim/chip_status.h"

#include <cmath>

namespace c812::sim {
namespace {

constexpr std::uint8_t kChangeBits[2] = {0x40 | 0x10, 0x80 | 0x20};
constexpr double kOutputFrameRate = 60.0;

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
    return 1e6 / kOutputFrameRate;
}

std::int64_t ChipStatus::current_frame() const {
    return static_cast<std::int64_t>(
        std::floor(static_cast<double>(clock_.now_us()) / output_frame_period_us()));
}

std::uint8_t ChipStatus::read(int, int reg, std::uint8_t stored) {
    if (reg != kStatus)
        return stored;
    bool frame_seen = frame_armed_ && current_frame() > armed_in_frame_;
    return static_cast<std::uint8_t>(change_bits_ | (frame_seen ? kFrameBit : 0));
}

void ChipStatus::written(int, int reg, std::uint8_t value) {
    if (reg == kClear) {
        change_bits_ &= static_cast<std::uint8_t>(~value);
    } else if (reg == kFrameControl) {
        // Enabling the frame bit clears it until the next frame starts.
        frame_armed_ = (value & kFrameBit) != 0;
        armed_in_frame_ = current_frame();
    }
}

} // namespace c812::sim
