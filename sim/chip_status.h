// Chip-wide status of bank 0x17: the input-change bits with their clear
// register, and output 1's frame bit; output 2's frame bit in the channel 1
// copy of the status and arm registers (bank 0x22).
#pragma once

#include "platform/clock.h"
#include "sim/output_frame.h"
#include "sim/register_space.h"

#include <cstdint>

namespace c812::sim {

class ChipStatus : public RegisterBehaviour {
  public:
    static constexpr int kBank = 0x17;
    static constexpr int kOutput2Bank = kBank + 11;
    static constexpr int kFrameControl = 0x74;
    static constexpr int kClear = 0x78;
    static constexpr int kStatus = 0x7C;
    static constexpr std::uint8_t kFrameBit = 0x04;

    ChipStatus(Clock& clock, const OutputFrame& output1, const OutputFrame& output2)
        : clock_(clock), outputs_{&output1, &output2} {}
    void attach(RegisterRoutes& routes);

    // Channel 0 raises 0x40 and 0x10, channel 1 0x80 and 0x20.
    void raise_input_change(int channel);

    // Output frames start at every multiple of this period of program time:
    // the output's frame period as programmed (output 0 or 1).
    double output_frame_period_us(int output = 0) const;

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    void written(int bank, int reg, std::uint8_t value) override;

  private:
    // The frame bit rises at the first frame start after it was armed.
    struct FrameBit {
        bool armed = false;
        std::int64_t armed_at_us = 0;
    };

    std::int64_t frame_at(int output, std::int64_t time_us) const;
    bool frame_seen(int output) const;

    Clock& clock_;
    const OutputFrame* outputs_[2];
    std::uint8_t change_bits_ = 0;
    FrameBit frame_bits_[2];
};

} // namespace c812::sim
