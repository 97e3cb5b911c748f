/*
 * Keeps the current level of each pin as one bit of level_ and recomputes it a group of eight at a
 * time, after a register write or a change of a board strap. Listeners hear of the pins that
 * changed, and reads of the input row are answered from level_.
 */
#include "sim/chip_gpio.h"

#include <initializer_list>

namespace c812::sim {
namespace {

constexpr int kGroups = kGpioPins / 8;

std::uint64_t bit_of(int pin) {
    return std::uint64_t{1} << pin;
}

bool valid_pin(int pin) {
    return pin >= 0 && pin < kGpioPins;
}

} // namespace

void ChipGpio::attach(RegisterRoutes& routes) {
    for (int row : {kDirectionRow, kOutputRow, kInputRow, kSpecialFunctionRow, kPulldownRow})
        routes.route(kBank, row, kGroups, *this);
}

bool ChipGpio::row_bit(int row, int pin) const {
    // Pin 13, for instance, is bit 5 of the row's second register.
    return valid_pin(pin) && ((registers_.get(kBank, row + pin / 8) >> (pin % 8)) & 1) != 0;
}

bool ChipGpio::is_special_function(int pin) const {
    return row_bit(kSpecialFunctionRow, pin);
}

bool ChipGpio::is_output(int pin) const {
    return row_bit(kDirectionRow, pin) && !is_special_function(pin);
}

bool ChipGpio::pulldown_enabled(int pin) const {
    // The bit is inverted, so the pin check is needed here too; otherwise an invalid pin would
    // count as enabled.
    return valid_pin(pin) && !row_bit(kPulldownRow, pin);
}

bool ChipGpio::computed_level(int pin) const {
    if (is_output(pin))
        return row_bit(kOutputRow, pin);
    return (external_driven_ & external_level_ & bit_of(pin)) != 0;
}

bool ChipGpio::level(int pin) const {
    return valid_pin(pin) && (level_ & bit_of(pin)) != 0;
}

void ChipGpio::drive_externally(int pin, bool level) {
    if (!valid_pin(pin))
        return;
    external_driven_ |= bit_of(pin);
    if (level)
        external_level_ |= bit_of(pin);
    else
        external_level_ &= ~bit_of(pin);
    update_group(pin / 8);
}

void ChipGpio::update_group(int group) {
    std::uint64_t before = level_;
    for (int pin = group * 8; pin < group * 8 + 8; ++pin)
        level_ = computed_level(pin) ? level_ | bit_of(pin) : level_ & ~bit_of(pin);
    // A second pass, so that listeners find the whole group already updated.
    for (int pin = group * 8; pin < group * 8 + 8; ++pin)
        if (((before ^ level_) & bit_of(pin)) != 0)
            for (PinListener* listener : listeners_)
                listener->pin_changed(pin, level(pin));
}

std::uint8_t ChipGpio::read(int, int reg, std::uint8_t stored) {
    if (reg < kInputRow || reg >= kInputRow + kGroups)
        return stored;
    return static_cast<std::uint8_t>(level_ >> (8 * (reg - kInputRow)));
}

void ChipGpio::written(int, int reg, std::uint8_t) {
    // The input and pull-down rows are left out because computed_level uses neither.
    for (int row : {kDirectionRow, kOutputRow, kSpecialFunctionRow})
        if (reg >= row && reg < row + kGroups)
            update_group(reg - row);
}

} // namespace c812::sim
