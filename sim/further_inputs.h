// Status of the further inputs in bank 0x18: it reports the further input
// that the chip's further-input path takes (port 2 or port 3, bank 0x18
// register 0x4A).
#pragma once

#include "sim/chip_inputs.h"
#include "sim/register_space.h"

namespace c812::sim {

class FurtherInputs : public RegisterBehaviour {
  public:
    FurtherInputs(const RegisterFile& registers, const ChipInputs& inputs)
        : registers_(registers), inputs_(inputs) {}
    void attach(RegisterRoutes& routes);

    // Register 0x0A (2 bytes): bit 1 = signal present. Register 0x08: bit 0 =
    // a field rate below 55 Hz (the 576-line family).
    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;

  private:
    const RegisterFile& registers_;
    const ChipInputs& inputs_;
};

} // namespace c812::sim
