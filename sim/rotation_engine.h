// The rotation engine of each channel: while its mode register (bank 0x01
// reg 0x67 of the channel) has bit 0 set, it turns the frames in its four
// input buffers by 90 degrees into its four output buffers, in blocks of 64
// lines and pixels, as the program's buffer offsets expect. Bit 1 set turns
// counter-clockwise (the right edge of the picture comes to the top),
// clear clockwise.
#pragma once

#include "sim/chip_inputs.h"
#include "sim/ddr_memory.h"
#include "sim/register_space.h"

#include <array>
#include <cstdint>

namespace c812::sim {

class RotationEngine {
  public:
    RotationEngine(const RegisterFile& registers, DdrMemory& ddr)
        : registers_(registers), ddr_(ddr) {}

    // Turns the frames again where the engine's registers or the memory
    // changed since the last turn; the turned frames are computed where read.
    void update();

  private:
    struct Turn {
        bool on = false;
        bool counter_clockwise = false;
        std::array<std::uint32_t, 4> from{}, to{};
        std::uint32_t from_pitch = 0, to_pitch = 0; // bytes
        int lines = 0;                              // input lines
        int length = 0;                             // input pixels a line
        bool operator==(const Turn&) const = default;
    };
    class Turned;

    Turn programmed(int channel) const;
    void turn(const Turn& t, int buffer);

    const RegisterFile& registers_;
    DdrMemory& ddr_;
    std::array<Turn, kChannels> turned_{};
    std::uint64_t memory_seen_ = ~std::uint64_t{0};
};

} // namespace c812::sim
