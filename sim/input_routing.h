// Which input port feeds each channel, as the program routes them: the
// channel's byte of the memory control word (bank 0x00 register 0x01 for
// channel 0, 0x02 for channel 1) takes port 0, port 1 or a further input in
// bits 2-3, and bank 0x18 register 0x4A bit 0 picks port 3 over port 2 for
// the further input. A channel whose enable bits (0-1) are clear keeps its
// power-up port.
#pragma once

#include "sim/chip_inputs.h"
#include "sim/chip_status.h"
#include "sim/register_space.h"

namespace c812::sim {

// The further input the chip's further-input path takes: port 3 when bit 0 of
// bank 0x18 register 0x4A is set, else port 2.
int routed_further_port(const RegisterFile& registers);

class InputRouting : public RegisterBehaviour {
  public:
    InputRouting(const RegisterFile& registers, ChipInputs& inputs, ChipStatus& status)
        : registers_(registers), inputs_(inputs), status_(status) {}
    void attach(RegisterRoutes& routes);

    // A channel that now takes another port sees an input change.
    void written(int bank, int reg, std::uint8_t value) override;

  private:
    int routed_port(int channel) const;

    const RegisterFile& registers_;
    ChipInputs& inputs_;
    ChipStatus& status_;
};

} // namespace c812::sim
