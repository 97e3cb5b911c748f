// Chip-wide status of bank 0x17: the input-change bits with their clear
// register, and the output frame bit.
#pragma once

#include "platform/clock.h"
#include "sim/output_frame.h"
#include "sim/register_space.h"

#include <cstdint>

namespace c812::sim {

class ChipStatus : public RegisterBehaviour {
  public:
    static constexpr int kBank = 0x17;
    static constexpr int kFrameControl = 0x74;
    static constexpr int kClear = 0x78;
    static constexpr int kStatus = 0x7C;
    static constexpr std::uint8_t kFrameBit = 0x04;

    ChipStatus(Clock& clock, const OutputFrame& output) : clock_(clock), output_(output) {}
    void attach(RegisterRoutes& routes);

    // Channel 0 raises 0x40 and 0x10, channel 1 0x80 and 0x20.
    void raise_input_change(int channel);

    // Output frames start at every multiple of this period of program time:
    // output 1's frame period as programmed.
    double output_frame_period_us() const;

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    void written(int bank, int reg, std::uint8_t value) override;

  private:
    std::int64_t frame_at(std::int64_t time_us) const;

    Clock& clock_;
    const OutputFrame& output_;
    std::uint8_t change_bits_ = 0;
    // The frame bit rises at the first frame start after it was armed.
    bool frame_armed_ = false;
    std::int64_t armed_at_us_ = 0;
};

} // namespace c812::sim
