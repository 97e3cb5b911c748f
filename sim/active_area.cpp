/*
 * Imitates a measurement that the program starts with a register bit and then polls. A write with
 * the start bit arms the channel's Progress counters, and reads of the control and state registers
 * count them down, so polling rather than the clock moves the measurement on. The result registers
 * are computed from the channel's signal at the moment they are read.
 */
#include "sim/active_area.h"

#include <algorithm>

namespace c812::sim {
namespace {

constexpr int kControlBank[kChannels] = {0x08, 0x13};
constexpr int kControl = 0x62;
constexpr std::uint8_t kStartBit = 0x20;

constexpr int kResultBank = 0x1A;
constexpr int kState[kChannels] = {0x21, 0x2D};
// First active pixel, first active line, active width, active height.
constexpr int kResults[kChannels] = {0x24, 0x30};
// Four values of two bytes take eight registers per channel: 0x24 to 0x2B for channel 0 and 0x30
// to 0x37 for channel 1.
constexpr int kResultCount = 4;
constexpr int kResultWidth = 2;

constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kMeasuring = 1;
constexpr std::uint8_t kDone = 2;
// Reads that see the start bit and the measuring state after a start.
constexpr int kBusyReads = 2;

// The program adds these back to the reported first pixel and line.
constexpr int kPixelOffset = 12;
constexpr int kLineOffset = 1;

// Any bank other than channel 1's counts as channel 0, which holds because attach routes only the
// two control banks here.
int channel_of_control(int bank) {
    return bank == kControlBank[1] ? 1 : 0;
}

} // namespace

void ActiveAreaMeasurement::attach(RegisterRoutes& routes) {
    for (int c = 0; c < kChannels; ++c) {
        routes.route(kControlBank[c], kControl, *this);
        routes.route(kResultBank, kState[c], *this);
        routes.route(kResultBank, kResults[c], kResultCount * kResultWidth, *this);
    }
}

void ActiveAreaMeasurement::written(int bank, int reg, std::uint8_t value) {
    // Writing the register without the start bit does not stop a running measurement; writing it
    // with the bit starts the counts afresh.
    if (reg != kControl || (value & kStartBit) == 0)
        return;
    Progress& p = progress_[static_cast<std::size_t>(channel_of_control(bank))];
    p = {true, kBusyReads, kBusyReads};
}

std::uint8_t ActiveAreaMeasurement::read(int bank, int reg, std::uint8_t stored) {
    if (bank != kResultBank) {
        Progress& p = progress_[static_cast<std::size_t>(channel_of_control(bank))];
        bool busy = p.busy_reads > 0;
        if (busy)
            --p.busy_reads;
        // The other bits come from the stored value. After 0x20 is written, reads give 0x20, 0x20
        // and then 0x00.
        return static_cast<std::uint8_t>((stored & ~kStartBit) | (busy ? kStartBit : 0));
    }
    for (int c = 0; c < kChannels; ++c) {
        if (reg == kState[c])
            return read_state(c);
        // Register 0x33 on channel 1 has offset 3, so it is value 1, the first line, and byte 1 of
        // it.
        int offset = reg - kResults[c];
        if (offset >= 0 && offset < kResultCount * kResultWidth)
            return byte_of(static_cast<std::uint32_t>(result(c, offset / kResultWidth)),
                           offset % kResultWidth);
    }
    return stored;
}

// Done only while the channel has a signal: without one it stays measuring.
std::uint8_t ActiveAreaMeasurement::read_state(int channel) {
    Progress& p = progress_[static_cast<std::size_t>(channel)];
    if (!p.started)
        return kIdle;
    // Separate from the count for the start bit, so the order in which the program polls the two
    // registers does not matter.
    if (p.measuring_reads > 0) {
        --p.measuring_reads;
        return kMeasuring;
    }
    return inputs_.channel_signal(channel) ? kDone : kMeasuring;
}

int ActiveAreaMeasurement::result(int channel, int index) const {
    const Signal& signal = inputs_.channel_signal(channel);
    if (!signal)
        return 0;
    const VideoTiming& t = *signal;
    int values[kResultCount] = {t.hstart - kPixelOffset, t.vstart - kLineOffset, t.width, t.height};
    // A start of 5 pixels would give -7 after the offset and reads as 0; the upper limit is what
    // two bytes can hold.
    return std::clamp(values[index], 0, 0xFFFF);
}

} // namespace c812::sim
