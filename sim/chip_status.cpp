/*
 * Serves the status registers from live state instead of the stored byte. Input changes accumulate
 * in change_bits_ until the program clears them, while the frame bit is worked out at each read by
 * comparing the frame number at arming with the one now. No timer or callback is needed, and
 * reading clears nothing.
 */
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
    routes.route(kOutput2Bank, kFrameControl, *this);
    routes.route(kOutput2Bank, kStatus, *this);
}

void ChipStatus::raise_input_change(int channel) {
    if (channel == 0 || channel == 1)
        change_bits_ |= kChangeBits[channel];
}

double ChipStatus::output_frame_period_us(int output) const {
    return outputs_[output == 1 ? 1 : 0]->period_us();
}

std::int64_t ChipStatus::frame_at(int output, std::int64_t time_us) const {
    return static_cast<std::int64_t>(
        std::floor(static_cast<double>(time_us) / output_frame_period_us(output)));
}

bool ChipStatus::frame_seen(int output) const {
    // Both instants are placed in the current period, so a period changed
    // while armed still gives the next frame start.
    const FrameBit& bit = frame_bits_[output];
    return bit.armed && frame_at(output, clock_.now_us()) > frame_at(output, bit.armed_at_us);
}

std::uint8_t ChipStatus::read(int bank, int reg, std::uint8_t stored) {
    if (reg != kStatus)
        return stored;
    // Output 2's copy carries its frame bit alone; the change bits appear in bank 0x17.
    if (bank == kOutput2Bank)
        return frame_seen(1) ? kFrameBit : 0;
    return static_cast<std::uint8_t>(change_bits_ | (frame_seen(0) ? kFrameBit : 0));
}

void ChipStatus::written(int bank, int reg, std::uint8_t value) {
    if (reg == kClear) {
        // Ones clear and zeros keep: writing 0x50 acknowledges channel 0 and leaves channel 1's
        // 0xA0 pending.
        change_bits_ &= static_cast<std::uint8_t>(~value);
    } else if (reg == kFrameControl) {
        // Enabling the frame bit clears it until the next frame starts.
        FrameBit& bit = frame_bits_[bank == kOutput2Bank ? 1 : 0];
        bit.armed = (value & kFrameBit) != 0;
        // With a period of 16667 us, arming at 20000 falls in frame 1, so the bit reads 0 until
        // frame 2 starts at 33334.
        bit.armed_at_us = clock_.now_us();
    }
}

} // namespace c812::sim
