// The chroma lookup table of each channel's colour block (bank 0x05, and
// 0x10 for channel 1): 4096 entries of 32 bits behind an index register and
// an auto-incrementing data port.
#pragma once

#include "sim/chip_inputs.h"
#include "sim/register_space.h"

#include <array>
#include <cstdint>

namespace c812::sim {

class ChromaTable : public RegisterBehaviour {
  public:
    static constexpr int kEntries = 4096;
    static constexpr int kControl = 0x4B;
    static constexpr int kIndex = 0x4C;
    static constexpr int kData = 0x4D;

    void attach(RegisterRoutes& routes);

    // Writing the control register starts a new index. The index register
    // takes the index low byte first, then high byte; the data port takes an
    // entry least significant byte first and moves to the next entry after
    // its fourth byte. Reading the data port returns the entry's bytes the
    // same way.
    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    void written(int bank, int reg, std::uint8_t value) override;

    using Table = std::array<std::uint32_t, kEntries>;
    const Table& table(int channel) const { return channels_.at(channel).entries; }

  private:
    struct Channel {
        Table entries{};
        int index = 0;
        bool index_high_next = false;
        int byte = 0; // byte of the entry at index that the data port reaches next
    };

    Channel& channel_of(int bank);
    static void next_byte(Channel& ch);

    std::array<Channel, kChannels> channels_{};
};

} // namespace c812::sim
