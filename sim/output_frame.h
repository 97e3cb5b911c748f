// Output 1's frame timing: the raster its timing generator was given and the
// pixel clock its PLL makes, which pace the output frame status bit.
#pragma once

#include "sim/register_space.h"

#include <functional>
#include <optional>

namespace c812::sim {

// Output 1's PLL reference at power-up: synthesizer 0 runs at 27 MHz.
inline constexpr double kPowerUpReferenceHz = 27000000.0;
// Frame rate of the output until its raster and PLL have been programmed.
inline constexpr double kUnprogrammedFrameRate = 60.0;

class OutputFrame : public RegisterBehaviour {
  public:
    static constexpr int kPllBank = 0x00;
    static constexpr int kPllLoad = 0x44;
    static constexpr int kPllReference = 0x45;
    static constexpr int kPllFeedback = 0x46;
    static constexpr int kPllDivider = 0x47;
    static constexpr int kTimingBank = 0x01;
    static constexpr int kHTotal = 0x0A; // total pixels per line - 2
    static constexpr int kVTotal = 0x0C; // total lines - 2

    explicit OutputFrame(const RegisterFile& registers);
    void attach(RegisterRoutes& routes);

    // The frequency at the PLL's reference input, asked whenever the pixel
    // clock is needed. Until a board connects its synthesizer, the power-up
    // 27 MHz stands in for it.
    void set_reference(std::function<double()> reference_hz);

    // reference x feedback / ((reference divider + 1) x output division), from
    // the codes of the last PLL load; nothing before the first load.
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
    std::function<double()> reference_hz_;
    std::optional<PllCodes> pll_;
};

} // namespace c812::sim
