// Input measurement results of bank 0x1A: line length and line count of the
// signal each channel receives (in normal and master-clock mode), and the
// levels of its syncs as seen after the channel's sync inversion.
#pragma once

#include "sim/chip_inputs.h"
#include "sim/register_space.h"

namespace c812::sim {

// The chip's master clock, which master-clock mode counts line periods in.
inline constexpr int kMasterClockHz = 384000000;

class InputMeasurement : public RegisterBehaviour {
  public:
    static constexpr int kBank = 0x1A;

    InputMeasurement(const RegisterFile& registers, const ChipInputs& inputs)
        : registers_(registers), inputs_(inputs) {}
    void attach(RegisterRoutes& routes);

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;

  private:
    bool master_clock_mode() const;
    bool sync_inverted(int channel, std::uint8_t bit) const;

    const RegisterFile& registers_;
    const ChipInputs& inputs_;
};

} // namespace c812::sim
