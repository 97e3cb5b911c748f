// The chip's register space: 256 banks of 256 one-byte registers, and the
// routing of single registers to the behaviour of the block that owns them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace c812::sim {

inline constexpr int kBanks = 256;
inline constexpr int kRegistersPerBank = 256;

// Plain register contents; multi-byte values are least significant byte first
// and wrap within their bank.
class RegisterFile {
  public:
    std::uint8_t get(int bank, int reg) const { return bytes_[index(bank, reg)]; }
    void set(int bank, int reg, std::uint8_t value) { bytes_[index(bank, reg)] = value; }
    std::uint32_t word(int bank, int reg, int width) const;

  private:
    static int index(int bank, int reg) { return (bank & 0xFF) * kRegistersPerBank + (reg & 0xFF); }

    std::array<std::uint8_t, kBanks * kRegistersPerBank> bytes_{};
};

// A register with a read-back behaviour or a side effect. Every write is
// stored first; written() then sees the new byte.
class RegisterBehaviour {
  public:
    virtual ~RegisterBehaviour() = default;
    virtual std::uint8_t read(int /*bank*/, int /*reg*/, std::uint8_t stored) { return stored; }
    virtual void written(int /*bank*/, int /*reg*/, std::uint8_t /*value*/) {}
};

// Each register has at most one route: a second one for the same register
// is a wiring fault of the chip model and throws std::logic_error. A block
// that must see a register another block owns stands in front of it with
// chain() and passes the requests on itself.
class RegisterRoutes {
  public:
    void route(int bank, int reg, RegisterBehaviour& behaviour);
    // Routes the width bytes of a multi-byte register.
    void route(int bank, int reg, int width, RegisterBehaviour& behaviour);
    // Puts behaviour in front of the register's route and returns the
    // behaviour it displaced, to which it forwards; throws std::logic_error
    // when the register has no route yet.
    RegisterBehaviour& chain(int bank, int reg, RegisterBehaviour& behaviour);
    // Inline: every register request asks.
    RegisterBehaviour* at(int bank, int reg) const { return table_[index(bank, reg)]; }

  private:
    static std::size_t index(int bank, int reg) {
        return static_cast<std::size_t>((bank & 0xFF) * kRegistersPerBank + (reg & 0xFF));
    }

    std::array<RegisterBehaviour*, kBanks * kRegistersPerBank> table_{};
};

// The bank of a channel's copy of a per-channel block: channel 1's copy lies
// 11 banks above channel 0's.
inline int channel_bank(int bank, int channel) {
    return bank + 11 * channel;
}

// Byte index (0 = least significant) of a multi-byte value.
inline std::uint8_t byte_of(std::uint32_t value, int index) {
    return static_cast<std::uint8_t>(value >> (8 * index));
}

} // namespace c812::sim
