// An output's frame timing: the raster its timing generator was given and the
// pixel clock its PLL makes, which pace the output's frame status bit.
#pragma once

#include "sim/register_space.h"

#include <functional>
#include <optional>

namespace c812::sim {

// Output 1's PLL reference at power-up: synthesizer 0 runs at 27 MHz.
inline constexpr double kPowerUpReferenceHz = 27000000.0;
// Frame rate of the output until its raster and PLL have been programmed.
inline constexpr double kUnprogrammedFrameRate = 60.0;

// Where an output's PLL codes and raster lie, and how its PLL divides. The
// PLL registers are in bank 0x00; writing a value with bit 0 set to the load
// register latches the codes written before it.
struct OutputWiring {
    int pll_load, pll_reference, pll_feedback, pll_divider;
    int feedback_offset;
    int division[4]; // by divider code 0, 1, 2 and any other
    int timing_bank;
};

// Output 1: bank 0x01's generator, PLL at 0x44-0x47 on synthesizer 0.
inline constexpr OutputWiring kOutput1Wiring{0x44, 0x45, 0x46, 0x47, 0, {2, 4, 8, 16}, 0x01};
// Output 2: the channel 1 copy (bank 0x0C), PLL at 0x4B-0x4E on synthesizer 1.
inline constexpr OutputWiring kOutput2Wiring{0x4B, 0x4C, 0x4D, 0x4E, 1, {4, 8, 12, 2}, 0x0C};

class OutputFrame : public RegisterBehaviour {
  public:
    static constexpr int kPllBank = 0x00;
    static constexpr int kHTotal = 0x0A; // total pixels per line - 2
    static constexpr int kVTotal = 0x0C; // total lines - 2

    explicit OutputFrame(const RegisterFile& registers,
                         const OutputWiring& wiring = kOutput1Wiring);
    void attach(RegisterRoutes& routes);

    // The frequency at the PLL's reference input, asked whenever the pixel
    // clock is needed. Until a board connects its synthesizer, the power-up
    // 27 MHz stands in for it.
    void set_reference(std::function<double()> reference_hz);

    // reference x (feedback + offset) / ((reference divider + 1) x output
    // division), from the codes of the last PLL load; nothing before the
    // first load.
    std::optional<double> pixel_clock_hz() const;
    // Total pixels per line x total lines / pixel clock; 1/60 s while the
    // raster or the PLL has not been programmed.
    double period_us() const;

    void written(int bank, int reg, std::uint8_t value) override;

  private:
    struct PllCodes {
        int reference, feedback, divider;
    };

    const RegisterFile& registers_;
    OutputWiring wiring_;
    std::function<double()> reference_hz_;
    std::optional<PllCodes> pll_;
};

} // namespace c812::sim
