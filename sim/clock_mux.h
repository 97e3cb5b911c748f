// The pixel-clock multiplexer on chip GPIO pins 31 (select: high = internal
// synthesizer, low = genlock clock) and 32 (enable, active low).
#pragma once

#include "sim/chip_gpio.h"

namespace c812::sim {

class ClockMux {
  public:
    enum class Source { none, internal, genlock };

    static constexpr int kSelectPin = 31;
    static constexpr int kEnablePin = 32;

    explicit ClockMux(const ChipGpio& gpio) : gpio_(gpio) {}

    // none while the chip does not drive both lines or the enable is high.
    Source source() const;

  private:
    const ChipGpio& gpio_;
};

} // namespace c812::sim
