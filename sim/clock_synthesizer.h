// One programmable clock synthesizer on three chip GPIO pins: a 24-bit word
// shifted in most significant bit first on the rising clock edge, loaded on
// the rising strobe edge, sets the dividers of the frequency it produces.
#pragma once

#include "sim/chip_gpio.h"

#include <cstdint>

namespace c812::sim {

struct SynthesizerPins {
    int clock, data, strobe;
};

class ClockSynthesizer : public PinListener {
  public:
    static constexpr double kReferenceHz = 14318180.0;

    ClockSynthesizer(const ChipGpio& gpio, SynthesizerPins pins) : gpio_(gpio), pins_(pins) {}

    void pin_changed(int pin, bool level) override;

    // False until a strobe edge loaded a word; the shift register holds no
    // defined word before 24 bits went in after power-up.
    bool programmed() const { return programmed_; }
    std::uint32_t word() const { return word_; }
    int reference_divider() const { return static_cast<int>(word_ & 0x7F) + 2; }
    int multiplier() const { return static_cast<int>((word_ >> 7) & 0x1FF) + 8; }
    // VCO = 2 x reference x multiplier / reference divider.
    double vco_hz() const;
    // The VCO divided by the selected output divider; 0 while unprogrammed or
    // with an output divider setting the board does not use (only divide by 4
    // is modelled).
    double frequency_hz() const;

  private:
    static constexpr int kWordBits = 24;

    const ChipGpio& gpio_;
    SynthesizerPins pins_;
    std::uint32_t shift_ = 0;
    int bits_in_ = 0; // counted up to a full word
    bool programmed_ = false;
    std::uint32_t word_ = 0;
};

} // namespace c812::sim
