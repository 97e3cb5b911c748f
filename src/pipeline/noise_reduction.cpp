#include "pipeline/noise_reduction.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/register_table.h"

#include <array>

namespace c812 {
namespace {

constexpr int kLevels = 3;

// The level 1 to 3, or 0 for off.
int level_of(int setting) {
    // The setters index their tables with level - 1, so 0 has to be handled first. Settings of -1
    // and 4 both give 0.
    return setting >= 1 && setting <= kLevels ? setting : 0;
}

// Block filter. Progressive formats carry bit 15 of register 0x45.
constexpr int kProgressiveBit = 0x8000;

// Each field carries the number of the bank 0x0A register that block_table writes it to: r4C goes
// to 0x0A4C01.
struct BlockLevel {
    int r45, r47, r4C, r4D, r4E, r4F, r50;
};

constexpr BlockLevel kBlockLevels[kLevels] = {
    {0x2297, 0x90, 0x20, 0x84, 0x41, 0x06, 0x10},
    {0x2297, 0xA0, 0x10, 0x42, 0x33, 0x04, 0x10},
    {0x0C97, 0xB0, 0x10, 0x42, 0x33, 0x04, 0x06},
};

// In the formats below r5B is a quarter of r59 and r62 a quarter of r60, rounded: 0x0AB (171) goes
// with 0x2B (43). Change them in pairs.
struct BlockFormatValues {
    int progressive_bit;
    int r59, r5B, r60, r62, r76;
};

// The format's values for levels 1, 2 and 3.
using BlockFormat = std::array<BlockFormatValues, kLevels>;

constexpr BlockFormat same_for_all_levels(const BlockFormatValues& v) {
    return {v, v, v};
}

constexpr BlockFormat k480i = same_for_all_levels({0, 0x040, 0x10, 0x040, 0x10, 0x08});
constexpr BlockFormat k480p =
    same_for_all_levels({kProgressiveBit, 0x040, 0x10, 0x080, 0x20, 0x06});
constexpr BlockFormat k720p =
    same_for_all_levels({kProgressiveBit, 0x0AB, 0x2B, 0x156, 0x56, 0x10});
// The one format that varies by level: level 1 has smaller r60 and r62 and a larger r76 than
// levels 2 and 3, so same_for_all_levels does not fit.
constexpr BlockFormat k1080i = {{{0, 0x180, 0x60, 0x180, 0x60, 0x30},
                                 {0, 0x180, 0x60, 0x300, 0xC0, 0x24},
                                 {0, 0x180, 0x60, 0x300, 0xC0, 0x24}}};
constexpr BlockFormat k1080p =
    same_for_all_levels({kProgressiveBit, 0x180, 0x60, 0x300, 0xC0, 0x24});

constexpr std::array<RegisterValue, 40> block_table(const BlockLevel& l,
                                                    const BlockFormatValues& f) {
    return {{
        {kBlockNrControl, l.r45 + f.progressive_bit},
        {0x0A4701, l.r47},
        {0x0A4801, 0x40},
        {0x0A4901, 0x50},
        {0x0A4A01, 0x60},
        {0x0A4B01, 0x80},
        {0x0A4C01, l.r4C},
        {0x0A4D01, l.r4D},
        {0x0A4E01, l.r4E},
        {0x0A4F01, l.r4F},
        {0x0A5001, l.r50},
        {0x0A5101, 0x40},
        {0x0A5201, 0x00},
        {0x0A5301, 0x00},
        {0x0A5401, 0x06},
        {0x0A5501, 0x04},
        {0x0A5601, 0x40},
        {0x0A5701, 0x12},
        {0x0A5801, 0x10},
        {0x0A5902, f.r59},
        {0x0A5B02, f.r5B},
        {0x0A5D01, 0x40},
        {0x0A5E01, 0x12},
        {0x0A5F01, 0x10},
        {0x0A6002, f.r60},
        {0x0A6202, f.r62},
        {0x0A6401, 0x00},
        {0x0A6501, 0x00},
        {0x0A6601, 0x00},
        {0x0A6701, 0x00},
        {0x0A6802, 0x00},
        {0x0A6A02, 0x00},
        {0x0A6C02, 0x00},
        {0x0A6E02, 0x00},
        {0x0A7001, 0x12},
        {0x0A7101, 0x00},
        {0x0A7201, 0x00},
        {0x0A7302, 0x00},
        {0x0A7501, 0x08},
        {0x0A7601, f.r76},
    }};
}

void write_block_table(int channel, const BlockFormat& format) {
    int level = level_of(g.PM_BNR[channel_index(channel)]);
    // Level 0 would index the tables at -1. Returning leaves the registers untouched, so switching
    // the filter off is left to set_nr_block.
    if (level == 0)
        return;
    write_register_table(block_table(kBlockLevels[level - 1], format[level - 1]), channel);
}

struct BlockLoader {
    int active_lines;
    void (*load)(int channel);
};

// The active height alone picks the format. Interlaced inputs are listed by their field height,
// 240 for 480i and 540 for 1080i.
constexpr BlockLoader kBlockLoaders[] = {
    {240, set_nr_b_480i}, {480, set_nr_b_480p},   {540, set_nr_b_1080i},
    {720, set_nr_b_720p}, {1080, set_nr_b_1080p},
};

// Temporal filter.

constexpr std::array<RegisterValue, 13> temporal_table(const std::array<int, 7>& thresholds) {
    return {{
        {kTemporalNrControl, 3},
        {0x0A0901, 0x31},
        {0x0A0A01, 0x75},
        {0x0A0B01, 0xB9},
        {0x0A0C01, 0xFD},
        {0x0A0D01, thresholds[0]},
        {0x0A0E01, thresholds[1]},
        {0x0A0F01, thresholds[2]},
        {0x0A1001, thresholds[3]},
        {0x0A1101, thresholds[4]},
        {0x0A1201, thresholds[5]},
        {0x0A1301, thresholds[6]},
        {0x0A1401, 0x1F},
    }};
}

constexpr std::array<RegisterValue, 13> kTemporalTables[kLevels] = {
    temporal_table({18, 20, 24, 27, 28, 29, 30}),
    temporal_table({17, 18, 20, 22, 24, 26, 28}),
    temporal_table({0, 8, 12, 16, 20, 24, 28}),
};

// Spatial filters: the two thresholds of a level lie 84 apart.
constexpr int kVerticalOn = 0x10;
constexpr int kHorizontalOn = 0x01;

struct SpatialPair {
    int low, high;
};

constexpr SpatialPair kSpatialPairs[kLevels] = {{0x42, 0x96}, {0x75, 0xC9}, {0xA8, 0xFC}};

// A setting of 0 gives a zero pair, so set_nr_hvpx also clears the thresholds of a direction that
// is switched off.
SpatialPair spatial_pair(int setting) {
    int level = level_of(setting);
    return level == 0 ? SpatialPair{0, 0} : kSpatialPairs[level - 1];
}

// Mosquito filter.

struct MosquitoLevel {
    int r1C, r22, r29, r2A, r2B, r2C, r2D, r34, r35;
};

constexpr std::array<RegisterValue, 39> mosquito_table(const MosquitoLevel& l) {
    return {{
        {kMosquitoNrControl, 0x01}, {0x0A1601, 0x80},  {0x0A1701, 0x38},  {0x0A1801, 0x08},
        {0x0A1901, 0x80},           {0x0A1A01, 0x38},  {0x0A1B01, 0x08},  {0x0A1C01, l.r1C},
        {0x0A1D01, l.r1C},          {0x0A1E01, 0x7F},  {0x0A1F01, 0x7F},  {0x0A2001, 0x7F},
        {0x0A2101, 0x7F},           {0x0A2201, l.r22}, {0x0A2301, l.r22}, {0x0A2401, 0x7F},
        {0x0A2501, 0x7F},           {0x0A2601, 0x7F},  {0x0A2701, 0x7F},  {0x0A2801, 0xFC},
        {0x0A2901, l.r29},          {0x0A2A01, l.r2A}, {0x0A2B01, l.r2B}, {0x0A2C01, l.r2C},
        {0x0A2D01, l.r2D},          {0x0A2E01, 0x00},  {0x0A2F01, 0x00},  {0x0A3001, 0x00},
        {0x0A3101, 0x00},           {0x0A3201, 0x00},  {0x0A3301, 0x00},  {0x0A3401, l.r34},
        {0x0A3501, l.r35},          {0x0A3601, 0x00},  {0x0A3701, 0x00},  {0x0A3801, 0x00},
        {0x0A3901, 0x00},           {0x0A3A01, 0x00},  {0x0A3B01, 0x00},
    }};
}

constexpr std::array<RegisterValue, 39> kMosquitoTables[kLevels] = {
    mosquito_table({0x3F, 0x3F, 0x20, 0xD5, 0x7F, 0x18, 0x24, 0x40, 0x51}),
    mosquito_table({0x7F, 0x7F, 0x3F, 0xD9, 0xFF, 0x18, 0x00, 0x40, 0x00}),
    mosquito_table({0x7F, 0x7F, 0xFF, 0xD9, 0x6F, 0x00, 0x00, 0x00, 0x00}),
};

} // namespace

// control_byte in memory_control.cpp uses this to decide whether the picture needs the frame
// memory, even when the input is progressive.
bool noise_reduction_on(int channel) {
    int c = channel_index(channel);
    return g.PM_HNR[c] != 0 || g.PM_VNR[c] != 0 || g.PM_TNR[c] != 0 || g.PM_BNR[c] != 0 ||
           g.PM_MNR[c] != 0;
}

void set_nr(int channel) {
    set_nr_block(channel);
    set_nr_tpx(channel);
    set_nr_hvpx(channel);
    set_nr_mosq(channel);
}

// A block level outside 1 to 3 is off like 0: the filter must not keep the
// table of an earlier level.
void set_nr_block(int channel) {
    int c = channel_index(channel);
    if (level_of(g.PM_BNR[c]) != 0) {
        for (const BlockLoader& loader : kBlockLoaders) {
            if (loader.active_lines == g.PI_ACT_VW[c]) {
                loader.load(channel);
                return;
            }
        }
    }
    write_C812(kBlockNrControl, g.PI_SCAN_MODE[c] == 1 ? 0 : kProgressiveBit, channel);
}

void set_nr_b_480i(int channel) {
    write_block_table(channel, k480i);
}

void set_nr_b_480p(int channel) {
    write_block_table(channel, k480p);
}

void set_nr_b_720p(int channel) {
    write_block_table(channel, k720p);
}

void set_nr_b_1080i(int channel) {
    write_block_table(channel, k1080i);
}

void set_nr_b_1080p(int channel) {
    write_block_table(channel, k1080p);
}

void set_nr_tpx(int channel) {
    int level = level_of(g.PM_TNR[channel_index(channel)]);
    if (level == 0)
        write_C812(kTemporalNrControl, 0, channel);
    else
        write_register_table(kTemporalTables[level - 1], channel);
}

void set_nr_hvpx(int channel) {
    int c = channel_index(channel);
    write_C812(kSpatialNrEnable,
               (g.PM_VNR[c] != 0 ? kVerticalOn : 0) | (g.PM_HNR[c] != 0 ? kHorizontalOn : 0),
               channel);
    SpatialPair horizontal = spatial_pair(g.PM_HNR[c]);
    SpatialPair vertical = spatial_pair(g.PM_VNR[c]);
    const RegisterValue thresholds[] = {
        {0x0A7E01, horizontal.low},
        {0x0A7F01, horizontal.high},
        {0x0A7C01, vertical.low},
        {0x0A7D01, vertical.high},
    };
    write_register_table(thresholds, channel);
}

void set_nr_mosq(int channel) {
    int level = level_of(g.PM_MNR[channel_index(channel)]);
    if (level == 0)
        write_C812(kMosquitoNrControl, 0, channel);
    else
        write_register_table(kMosquitoTables[level - 1], channel);
}

} // namespace c812
