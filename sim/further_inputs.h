// Status of the further inputs: bank 0x18 reports port 2, bank 0x19 port 3.
#pragma once

#include "sim/chip_inputs.h"
#include "sim/register_space.h"

namespace c812::sim {

class FurtherInputs : public RegisterBehaviour {
  public:
    explicit FurtherInputs(const ChipInputs& inputs) : inputs_(inputs) {}
    void attach(RegisterRoutes& routes);

    // Register 0x0A (2 bytes): bit 1 = signal present. Register 0x08: bit 0 =
    // a field rate below 55 Hz (the 576-line family).
    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;

  private:
    const ChipInputs& inputs_;
};

} // namespace c812::sim
