/*
 * Computes the measurement registers at the moment they are read, from the signal on the channel
 * and the control registers in force. A table maps each two-byte field to a channel and a
 * quantity; read() finds the field, works out its value and returns the byte asked for. Nothing is
 * latched, so the two bytes of a field agree only if signal and controls stay the same between the
 * reads.
 */
#include "sim/input_measurement.h"

#include <algorithm>

namespace c812::sim {
namespace {

enum class Quantity { line_length, line_count, hsync_level, vsync_level };

struct Field {
    int reg;
    int channel;
    Quantity quantity;
};

constexpr int kFieldWidth = 2;
constexpr Field kFields[] = {
    {0x08, 0, Quantity::line_length}, {0x0A, 0, Quantity::line_count},
    {0x0E, 1, Quantity::line_length}, {0x10, 1, Quantity::line_count},
    {0x14, 0, Quantity::hsync_level}, {0x16, 0, Quantity::vsync_level},
    {0x18, 1, Quantity::hsync_level}, {0x1A, 1, Quantity::vsync_level},
};

// Update control value that switches the counters to the master clock.
constexpr int kUpdateControlBank = 0x00;
constexpr int kUpdateControl = 0x04;
constexpr std::uint32_t kMasterClockMode = 0x8000;

// Input synchronisation control of each channel: bits 3 and 4 invert H and V sync.
constexpr int kSyncControlBank[2] = {0x07, 0x12};
constexpr int kSyncControl = 0x09;
constexpr std::uint8_t kInvertH = 0x08;
constexpr std::uint8_t kInvertV = 0x10;

// A sync that is high after inversion measures its width, never less than
// this (the program takes more than 2 as high).
constexpr int kMinHighLevel = 3;

// Holds a value within the 16 bits of a field, so that a large count reads 0xFFFF instead of
// wrapping to a small one.
std::uint32_t to_register(int value) {
    return static_cast<std::uint32_t>(std::clamp(value, 0, 0xFFFF));
}

// Low is exactly 0, while a high sync of width 2 reads 3 and one of width 44 reads 44, so a narrow
// pulse cannot pass for low.
int sync_level(bool positive, int width) {
    return positive ? std::max(width, kMinHighLevel) : 0;
}

} // namespace

void InputMeasurement::attach(RegisterRoutes& routes) {
    for (const Field& f : kFields)
        routes.route(kBank, f.reg, kFieldWidth, *this);
}

bool InputMeasurement::master_clock_mode() const {
    // The whole word is compared, so 0x8000 with any further bit set counts as normal mode.
    return registers_.word(kUpdateControlBank, kUpdateControl, 2) == kMasterClockMode;
}

bool InputMeasurement::sync_inverted(int channel, std::uint8_t bit) const {
    return (registers_.get(kSyncControlBank[channel], kSyncControl) & bit) != 0;
}

std::uint8_t InputMeasurement::read(int, int reg, std::uint8_t stored) {
    // Either byte of a field matches: register 0x0B finds the field at 0x0A, and the offset 1
    // later selects its second byte.
    const Field* field =
        std::find_if(std::begin(kFields), std::end(kFields),
                     [reg](const Field& f) { return reg >= f.reg && reg < f.reg + kFieldWidth; });
    if (field == std::end(kFields))
        return stored;
    const Signal& signal = inputs_.channel_signal(field->channel);
    // Stays 0 without a signal, so lengths, counts and levels all read 0.
    int value = 0;
    if (signal) {
        const VideoTiming& t = *signal;
        switch (field->quantity) {
        case Quantity::line_length:
            value = master_clock_mode() ? counted_line_period(t, kMasterClockHz) : t.htotal;
            break;
        case Quantity::line_count:
            value = counted_lines(t);
            break;
        case Quantity::hsync_level:
            // The inequality acts as an exclusive or: a positive sync with inversion on is low, a
            // negative one with inversion on is high.
            value = sync_level(t.hsync_positive != sync_inverted(field->channel, kInvertH),
                               t.hsync_width);
            break;
        case Quantity::vsync_level:
            // Same rule as for H sync, with the V inversion bit.
            value = sync_level(t.vsync_positive != sync_inverted(field->channel, kInvertV),
                               t.vsync_width);
            break;
        }
    }
    return byte_of(to_register(value), reg - field->reg);
}

} // namespace c812::sim
