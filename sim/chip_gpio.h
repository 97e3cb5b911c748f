// The chip's 56 GPIO pins behind the register rows of bank 0x17: direction,
// output data, input data, special function and pull-down, one register per
// byte group of eight pins. The input row reads the level on each pin; board
// devices wired to the pins see every level change.
#pragma once

#include "sim/register_space.h"

#include <cstdint>
#include <vector>

namespace c812::sim {

inline constexpr int kGpioPins = 56;

class PinListener {
  public:
    virtual ~PinListener() = default;
    // Called after the pin's level changed; the other pins already show the
    // levels of the same register write.
    virtual void pin_changed(int pin, bool level) = 0;
};

class ChipGpio : public RegisterBehaviour {
  public:
    static constexpr int kBank = 0x17;
    static constexpr int kDirectionRow = 0x10;
    static constexpr int kOutputRow = 0x17;
    static constexpr int kInputRow = 0x1E;
    static constexpr int kSpecialFunctionRow = 0x25;
    static constexpr int kPulldownRow = 0x2C;

    explicit ChipGpio(const RegisterFile& registers) : registers_(registers) {}
    void attach(RegisterRoutes& routes);
    void add_listener(PinListener& listener) { listeners_.push_back(&listener); }

    // A level the board puts on a pin (a strap); the chip overrides it while
    // the pin is an output.
    void drive_externally(int pin, bool level);

    // The level on the pin: the output data bit while the chip drives it,
    // otherwise the board's level, otherwise low.
    bool level(int pin) const;
    // Direction set and no special function.
    bool is_output(int pin) const;
    bool is_special_function(int pin) const;
    // A pin's pull-down is on while its bit is clear.
    bool pulldown_enabled(int pin) const;

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    void written(int bank, int reg, std::uint8_t value) override;

  private:
    bool row_bit(int row, int pin) const;
    bool computed_level(int pin) const;
    void update_group(int group);

    const RegisterFile& registers_;
    std::uint64_t external_driven_ = 0;
    std::uint64_t external_level_ = 0;
    std::uint64_t level_ = 0;
    std::vector<PinListener*> listeners_;
};

} // namespace c812::sim
