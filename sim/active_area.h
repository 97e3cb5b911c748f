// The active-area measurement of each channel: started through bank 0x08
// (channel 1: 0x13) register 0x62, busy and done state and results in bank 0x1A.
#pragma once

#include "sim/chip_inputs.h"
#include "sim/register_space.h"

#include <array>

namespace c812::sim {

class ActiveAreaMeasurement : public RegisterBehaviour {
  public:
    explicit ActiveAreaMeasurement(const ChipInputs& inputs) : inputs_(inputs) {}
    void attach(RegisterRoutes& routes);

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    void written(int bank, int reg, std::uint8_t value) override;

  private:
    struct Progress {
        bool started = false;
        int busy_reads = 0;      // start bit still reading set
        int measuring_reads = 0; // state still reading "measuring"
    };

    std::uint8_t read_state(int channel);
    int result(int channel, int index) const;

    const ChipInputs& inputs_;
    std::array<Progress, kChannels> progress_{};
};

} // namespace c812::sim
