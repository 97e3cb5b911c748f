// The two gamma lookup tables of each output block (bank 0x03, and 0x0E for
// the second block), as the program loads them through their address and
// data ports, and the levels they turn a 12-bit level into.
#pragma once

#include "sim/register_space.h"

#include <array>
#include <cstdint>

namespace c812::sim {

class GammaTables : public RegisterBehaviour {
  public:
    static constexpr int kBlocks = 2;
    static constexpr int kTables = 2;
    static constexpr int kEntries = 1024; // eight curves of 128 entries
    static constexpr int kCurveEntries = 128;
    static constexpr int kMaxLevel = 4095;
    // Select register values with this bit choose no curve.
    static constexpr std::uint8_t kNoCurve = 0x40;

    void attach(RegisterRoutes& routes);

    // Writing the control register restarts the address; the address register
    // takes the entry address low byte first, then high byte; the data port
    // takes an entry low byte first and moves on after its second byte.
    void written(int bank, int reg, std::uint8_t value) override;

    // Table 0 or 1 (the chip's table 1 or 2) of a block is in use while bit 0
    // of its control register is set; not while it is being loaded.
    bool in_use(const RegisterFile& registers, int block, int table) const;
    // The curve (0 to 7) that curve select value `select` picks, -1 for none.
    static int curve_of(std::uint8_t select);
    // The output level of curve `curve` for input level x (0 to 4095),
    // interpolated between the curve's points.
    int level(int block, int table, int curve, int x) const;

    std::uint16_t entry(int block, int table, int index) const {
        return tables_.at(static_cast<std::size_t>(block))
            .at(static_cast<std::size_t>(table))
            .entries.at(static_cast<std::size_t>(index));
    }

  private:
    struct Table {
        std::array<std::uint16_t, kEntries> entries{};
        int address = 0;
        bool address_high_next = false;
        bool data_high_next = false;
    };

    std::array<std::array<Table, kTables>, kBlocks> tables_{};
};

} // namespace c812::sim
