#include "sim/gamma_tables.h"

#include <algorithm>

namespace c812::sim {
namespace {

constexpr int kTableBanks[GammaTables::kBlocks] = {0x03, 0x0E};

struct TablePorts {
    int control, address, data;
};
constexpr TablePorts kPorts[GammaTables::kTables] = {{0x3B, 0x3F, 0x40}, {0x41, 0x45, 0x46}};
constexpr std::uint8_t kInUse = 0x01;

// Table 1 holds a 12-bit level every 32 input levels; the last segment runs
// to full scale. Table 2 holds the level times 4 every 128 input levels, with
// a 33rd entry for full scale.
struct TableFormat {
    int step;
    int points; // entries of a curve that hold points
    int fraction_bits;
};
constexpr TableFormat kFormats[GammaTables::kTables] = {{32, 128, 0}, {128, 33, 2}};

} // namespace

void GammaTables::attach(RegisterRoutes& routes) {
    for (int bank : kTableBanks)
        for (const TablePorts& p : kPorts) {
            routes.route(bank, p.control, 2, *this);
            routes.route(bank, p.address, *this);
            routes.route(bank, p.data, *this);
        }
}

void GammaTables::written(int bank, int reg, std::uint8_t value) {
    const int block = bank == kTableBanks[1] ? 1 : 0;
    for (int t = 0; t < kTables; ++t) {
        const TablePorts& p = kPorts[t];
        Table& table = tables_[static_cast<std::size_t>(block)][static_cast<std::size_t>(t)];
        if (reg == p.control || reg == p.control + 1) {
            table.address_high_next = false;
        } else if (reg == p.address) {
            table.address = table.address_high_next ? (value << 8) | (table.address & 0xFF)
                                                    : (table.address & 0xFF00) | value;
            table.address %= kEntries;
            table.address_high_next = !table.address_high_next;
            table.data_high_next = false;
        } else if (reg == p.data) {
            std::uint16_t& entry = table.entries[static_cast<std::size_t>(table.address)];
            if (table.data_high_next) {
                entry = static_cast<std::uint16_t>((entry & 0x00FF) | (value << 8));
                table.address = (table.address + 1) % kEntries;
            } else {
                entry = static_cast<std::uint16_t>((entry & 0xFF00) | value);
            }
            table.data_high_next = !table.data_high_next;
        }
    }
}

bool GammaTables::in_use(const RegisterFile& registers, int block, int table) const {
    return (registers.get(kTableBanks[block & 1], kPorts[table & 1].control) & kInUse) != 0;
}

int GammaTables::curve_of(std::uint8_t select) {
    return (select & kNoCurve) != 0 ? -1 : select & 0x07;
}

int GammaTables::level(int block, int table, int curve, int x) const {
    const TableFormat& f = kFormats[table & 1];
    const auto& entries =
        tables_[static_cast<std::size_t>(block & 1)][static_cast<std::size_t>(table & 1)].entries;
    const int first = (curve & 0x07) * kCurveEntries;
    const int full = (kMaxLevel + 1) << f.fraction_bits;
    auto point = [&](int i) {
        return i < f.points ? static_cast<int>(entries[static_cast<std::size_t>(first + i)]) : full;
    };
    x = std::clamp(x, 0, kMaxLevel);
    const int i = x / f.step;
    const int within = x % f.step;
    const int scale = f.step << f.fraction_bits;
    const int y = (point(i) * (f.step - within) + point(i + 1) * within + scale / 2) / scale;
    return std::min(y, kMaxLevel);
}

} // namespace c812::sim
