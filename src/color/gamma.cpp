#include "color/gamma.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace c812 {
namespace {

constexpr int kEntriesPerCurve = 128;
// 7 curves of 128 entries and 7 closing entries make 903.
constexpr int kTableEntries = kGammaCurves * kEntriesPerCurve + 7;
constexpr int kTableControlLoading = 0x3C00;
constexpr int kTableControlLoaded = 0x0301;

struct GammaTablePorts {
    int control;
    int address;
    int data;
    int select_first;
    int select_second;
};

constexpr GammaTablePorts kTable1{kGamma1Control, kGamma1Address, kGamma1Data, kGamma1Select1,
                                  kGamma1Select2};
constexpr GammaTablePorts kTable2{kGamma2Control, kGamma2Address, kGamma2Data, kGamma2Select1,
                                  kGamma2Select2};

using GammaEntries = std::array<std::uint16_t, kTableEntries>;

// x^p scaled so that 4095 maps onto 4095, with p = 1.0, 1.1, ... 1.6.
int curve_value(int curve, int x) {
    const double p = (10 + curve) * 0.1;
    // The end points stay fixed while a larger exponent darkens the middle: curve 5 has p = 1.5
    // and maps 1024 to 512.
    const double scale = 4095.0 / std::pow(4095.0, p);
    return static_cast<int>(std::pow(static_cast<double>(x), p) * scale);
}

// Each curve: 128 levels 32 apart.
GammaEntries table1_entries() {
    GammaEntries entries{};
    int i = 0;
    for (int curve = 0; curve < kGammaCurves; ++curve)
        for (int k = 0; k < kEntriesPerCurve; ++k)
            entries[i++] = static_cast<std::uint16_t>(curve_value(curve, k * 32));
    while (i < kTableEntries)
        entries[i++] = 0x0FFF;
    return entries;
}

// Each curve: 32 levels 128 apart, in units of a quarter, then the
// saturated and the empty rest of its 128 entries.
GammaEntries table2_entries() {
    GammaEntries entries{};
    int i = 0;
    for (int curve = 0; curve < kGammaCurves; ++curve) {
        // The factor 4 turns 12-bit levels into 14-bit ones; even 4095 * 4 = 16380 stays below the
        // 0x3FFF that follows.
        for (int k = 0; k < 32; ++k)
            entries[i++] = static_cast<std::uint16_t>(curve_value(curve, k * 128) * 4);
        for (int k = 0; k < 32; ++k)
            entries[i++] = 0x3FFF;
        for (int k = 0; k < 64; ++k)
            entries[i++] = 0;
    }
    while (i < kTableEntries)
        entries[i++] = 0x7FFF;
    return entries;
}

void load_table(const GammaTablePorts& ports, const GammaEntries& entries, int ch) {
    write_C812(ports.control, kTableControlLoading, ch);
    write_C812(ports.address, 0, ch);
    write_C812(ports.address, 0, ch);
    // Entries go out low byte first, 0x3FFF as 0xFF then 0x3F. The address is set just once, so
    // the order of the array decides where an entry lands.
    for (std::uint16_t entry : entries) {
        write_C812(ports.data, entry & 0xFF, ch);
        write_C812(ports.data, entry >> 8, ch);
    }
    write_C812(ports.control, kTableControlLoaded, ch);
    write_C812(ports.select_first, kGammaNoCurve, ch);
    write_C812(ports.select_second, kGammaNoCurve, ch);
}

} // namespace

void set_gamma1_tbl7(int ch) {
    load_table(kTable1, table1_entries(), ch);
}

void set_gamma2_tbl7(int ch) {
    load_table(kTable2, table2_entries(), ch);
}

} // namespace c812
