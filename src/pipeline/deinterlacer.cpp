#include "pipeline/deinterlacer.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/register_table.h"
#include "input/input_measure.h"
#include "pipeline/noise_reduction.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace c812 {
namespace {

constexpr int kProgressiveLinePeriod = 2200;
constexpr int kWideFrom = 1024;
constexpr int kMemoryPitchUnit = 512;

// Any nonzero scan mode counts as interlaced here, but set_ip and set_interpolation also test for
// exactly 1, so other nonzero values do not get every interlaced setting.
bool interlaced(int c) {
    return g.PI_SCAN_MODE[c] != 0;
}

bool wide(int c) {
    return g.PI_ACT_HW[c] >= kWideFrom;
}

// The input's line period in cycles of 74.25 MHz, less two. An input that no
// loaded row describes, or a row without a pixel clock, gets the progressive
// period rather than a division by zero or a read past the table.
int line_period(int c) {
    if (!interlaced(c))
        return kProgressiveLinePeriod;
    int id = g.PM_SIGMODE[c];
    // Both limits matter: imode_p bounds the rows in use and kModeTableRows the array itself.
    // Writing the clock test as a negated comparison also rejects a NaN.
    if (id < 0 || id >= std::min(g.imode_p, kModeTableRows) || !(g.imode[id].PCLK > 0.0))
        return kProgressiveLinePeriod;
    const Imode_Record& row = g.imode[id];
    // PCLK is in MHz. A row with 13.5 and an HTOTAL of 858 gives 5.5 x 858 - 2 = 4717, and one
    // with 74.25 and 2200 gives 2198. The clamp keeps the result within the 16-bit register.
    double period = 148500000.0 / (2 * row.PCLK * 1000000.0) * row.HTOTAL - 2.0;
    return static_cast<int>(std::clamp(period, 0.0, 65535.0));
}

// Cadence and interpolation settings: one row per register in the order
// written, one column per group of signal IDs (480i, 576i, 1080i at 60 and
// 59.94 Hz, 1080i at 50 Hz).
struct CadenceRow {
    int word;
    int values[4];
};

constexpr CadenceRow kCadence[] = {
    {0x092E01, {0x0C, 0x0C, 0x2D, 0x18}},           {0x092F01, {0x04, 0x04, 0x18, 0x18}},
    {0x093101, {0x35, 0x45, 0x8E, 0x8E}},           {0x093201, {0x02, 0x02, 0x06, 0x06}},
    {0x093301, {0x00, 0x00, 0x21, 0x00}},           {0x093401, {0x28, 0x28, 0xC0, 0x00}},
    {0x093501, {0xC4, 0x00, 0xC1, 0x00}},           {0x093601, {0xC4, 0x00, 0xC1, 0x00}},
    {0x093701, {0xC4, 0x00, 0xC1, 0x00}},           {0x093801, {0xC4, 0x00, 0x00, 0x00}},
    {0x093901, {0xC2, 0x00, 0xC1, 0x00}},           {0x093A01, {0xC2, 0x00, 0xC1, 0x00}},
    {0x094401, {0x00, 0x07, 0x07, 0x07}},           {0x094501, {0x00, 0x00, 0x02, 0x01}},
    {0x094601, {0x00, 0x00, 0x02, 0x01}},           {0x094701, {0x01, 0x01, 0x04, 0x02}},
    {0x094801, {0x02, 0x02, 0x08, 0x04}},           {0x093E01, {0x00, 0x00, 0x00, 0x01}},
    {0x093F01, {0x10, 0x10, 0x10, 0x10}},           {0x094001, {0x02, 0x02, 0x02, 0x02}},
    {0x094101, {0x39, 0x39, 0x39, 0x39}},           {0x094201, {0x03, 0x03, 0x03, 0x03}},
    {kInterpolationMode, {0x0D, 0x0D, 0x00, 0x00}}, {0x096501, {0x06, 0x06, 0x00, 0x00}},
    {0x096602, {0x0080, 0x0080, 0x0000, 0x0000}},   {0x096801, {0x10, 0x10, 0x00, 0x00}},
    {0x096901, {0x08, 0x08, 0x00, 0x00}},           {0x096A01, {0x10, 0x10, 0x00, 0x00}},
    {0x096B01, {0x56, 0x56, 0x00, 0x00}},
};

// Turns one column of kCadence into a table that write_register_table can send, keeping the row
// order. The column must be 0 to 3.
constexpr std::array<RegisterValue, std::size(kCadence)> cadence_column(int column) {
    std::array<RegisterValue, std::size(kCadence)> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {kCadence[i].word, kCadence[i].values[column]};
    return table;
}

constexpr auto kCadence480i = cadence_column(0);
constexpr auto kCadence576i = cadence_column(1);
constexpr auto kCadence1080i60 = cadence_column(2);
constexpr auto kCadence1080i50 = cadence_column(3);

// A signal matches if it equals either ID, so a group with a single signal repeats it, as 39 does.
// pulldown_base leaves bits 6 and 7 clear for the two pulldown flags.
struct CadenceGroup {
    int ids[2];
    std::span<const RegisterValue> table;
    int pulldown_base;
};

// Signal IDs are rows of the shipped mode table.
constexpr CadenceGroup kCadenceGroups[] = {
    {{36, 71}, kCadence480i, 0x3E},
    {{37, 72}, kCadence576i, 0x0E},
    {{38, 63}, kCadence1080i60, 0x2D},
    {{39, 39}, kCadence1080i50, 0x0D},
};

constexpr int k32Pulldown = 0x80;
constexpr int k22Pulldown = 0x40;

// Interpolation table: 64 words stored one at a time through a data word, an
// index and a store strobe. Each run of equal words writes its word once.
constexpr int kLutStrobe = 0xFF;
constexpr int kLutEntries = 64;

struct LutRun {
    int count;
    int word;
};

constexpr LutRun kLutHalfA[] = {
    {1, 0x42000},  {2, 0x139C01}, {2, 0x231802}, {3, 0x329403}, {4, 0x421004},
    {4, 0x518C05}, {4, 0x610806}, {4, 0x708407}, {8, 0x800008},
};

constexpr LutRun kLutHalfB[] = {
    {1, 0x42000}, {1, 0x3A400}, {1, 0x32800}, {1, 0x2AC00}, {1, 0x23000},
    {1, 0x1B400}, {1, 0x13800}, {1, 0xBC00},  {24, 0x4000},
};

constexpr int entries(std::span<const LutRun> half) {
    int count = 0;
    for (const LutRun& run : half)
        count += run.count;
    return count;
}

// Each half must cover exactly 32 entries, because lut_sequence numbers them straight through and
// the array size assumes 64. Half A adds up as 1 + 2 + 2 + 3 + 4 + 4 + 4 + 4 + 8.
static_assert(entries(kLutHalfA) == kLutEntries / 2 && entries(kLutHalfB) == kLutEntries / 2);

// A data word per run, an index and a strobe per entry.
constexpr int kLutWrites =
    static_cast<int>(std::size(kLutHalfA) + std::size(kLutHalfB)) + 2 * kLutEntries;

constexpr std::array<RegisterValue, kLutWrites> lut_sequence(std::span<const LutRun> first,
                                                             std::span<const LutRun> second) {
    std::array<RegisterValue, kLutWrites> sequence{};
    std::size_t next = 0;
    int index = 0;
    for (std::span<const LutRun> half : {first, second}) {
        for (const LutRun& run : half) {
            sequence[next++] = {kDeintLutData, run.word};
            for (int i = 0; i < run.count; ++i, ++index) {
                sequence[next++] = {kDeintLutIndex, index};
                sequence[next++] = {kDeintLutStore, kLutStrobe};
            }
        }
    }
    return sequence;
}

constexpr auto kLutShortDelay = lut_sequence(kLutHalfA, kLutHalfB);
constexpr auto kLutLongDelay = lut_sequence(kLutHalfB, kLutHalfA);

// Motion-vector filter strengths 0 to 4.

struct MotionFilter {
    int d, b, c;
};

// Three numbers fill eight registers: d goes to four of them, b and c to two each.
constexpr std::array<RegisterValue, 8> motion_filter_table(const MotionFilter& f) {
    return {{
        {0x091A01, f.d},
        {0x091E01, f.d},
        {0x091B01, f.d},
        {0x091F01, f.d},
        {0x091C01, f.b},
        {0x092001, f.b},
        {0x091D01, f.c},
        {0x092101, f.c},
    }};
}

constexpr std::array<RegisterValue, 8> kMotionFilters[] = {
    motion_filter_table({0, 0, 0}),    motion_filter_table({4, 8, 8}),
    motion_filter_table({8, 8, 16}),   motion_filter_table({8, 16, 24}),
    motion_filter_table({16, 24, 31}),
};

// Diagonal correction levels 1 to 3.
constexpr RegisterValue kDiagOff[] = {
    {0x095001, 0}, {0x095101, 0}, {0x095201, 0}, {0x095301, 0}, {0x095401, 0}, {0x095501, 0},
    {0x095601, 0}, {0x095701, 0}, {0x095801, 0}, {0x095901, 0}, {0x095A01, 0}, {0x095B01, 0},
    {0x095C01, 0}, {0x095D01, 0}, {0x095E01, 0}, {0x095F01, 0},
};

constexpr std::array<RegisterValue, 6> diag_level(int r50, int r51, int r52, int r53, int r54,
                                                  int r55) {
    return {{{0x095001, r50},
             {0x095101, r51},
             {0x095201, r52},
             {0x095301, r53},
             {0x095401, r54},
             {0x095501, r55}}};
}

constexpr std::array<RegisterValue, 6> kDiagLevels[] = {
    diag_level(0x09, 0xFF, 0x77, 0x00, 0x04, 0x10),
    diag_level(0x0B, 0x7F, 0x77, 0x03, 0x09, 0x10),
    diag_level(0x0B, 0x7C, 0x66, 0x03, 0x09, 0x10),
};

constexpr RegisterValue kDiagCommon[] = {
    {0x095601, 3}, {0x095701, 8}, {0x095801, 10}, {0x095901, 20}, {0x095A01, 4},
    {0x095B01, 4}, {0x095C01, 2}, {0x095D01, 2},  {0x095E01, 16}, {0x095F01, 50},
    {0x096001, 0}, {0x096101, 0}, {0x096201, 0},  {0x096301, 0},
};

// Comb reduction levels 1 to 3.

constexpr std::array<RegisterValue, 3> comb_level(int r3C, int r3D) {
    return {{{kCombEnable, 1}, {0x093C01, r3C}, {0x093D01, r3D}}};
}

constexpr std::array<RegisterValue, 3> kCombLevels[] = {
    comb_level(0x10, 0x80),
    comb_level(0x14, 0x80),
    comb_level(0x70, 0xA0),
};

// The field memory: an interlaced input writes its fields a line pitch into
// each buffer, a progressive one the frames as they come.
void set_field_memory(int channel) {
    int c = channel_index(channel);
    int i0 = g.PS_MEM_IP[c][0];
    int i1 = g.PS_MEM_IP[c][1];
    int pitch = g.PS_MWI_IP[c] * kMemoryPitchUnit;
    const int addresses[2][4] = {{i0, i1, i0, i1}, {i0 + pitch, i0, i1 + pitch, i1}};
    const int* chosen = addresses[interlaced(c) ? 1 : 0];
    for (int i = 0; i < 4; ++i)
        write_C812(kFieldMemory[i], chosen[i], channel);
}

bool output_interlaced(int c) {
    if (c == 1 && g.PM_DISPLAY_MODE == kDualOutputMode)
        return g.P2_PANEL_SCANMODE == 1;
    return g.PS_PANEL_SCANMODE == 1;
}

// The interpolating part of the deinterlacer, run only when the picture
// passes through it.
void set_interpolation(int channel) {
    int c = channel_index(channel);
    write_C812(kDeintLinePeriod, line_period(c), channel);
    write_C812(kDeintWideMode, wide(c) ? 0x20 : 0x10, channel);
    write_C812(kDeintWindowWidth, std::min(g.PM_IWIN_HW[c], g.PM_OWIN_HW[c]), channel);
    std::int64_t height = static_cast<std::int64_t>(g.PI_ACT_VW[c]) *
                          (static_cast<std::int64_t>(g.PI_SCAN_MODE[c]) + 1);
    write_C812(kDeintWindowHeight, static_cast<int>(height & 0xFFFF), channel);

    set_mvflt(channel);
    set_diag(channel);
    set_ipregs(channel);
    set_comb(channel);
    set_nr(channel);

    bool short_delay = g.PM_IP_DELAY[c] == 1;
    if (short_delay)
        set_ip_lut_L7_EP23(channel);
    else
        set_ip_lut_L7_1F_EP23(channel);
    int delay_mode = short_delay ? 0x00 : 0x02;
    if (!wide(c) && g.PI_SCAN_MODE[c] == 1)
        delay_mode |= 0xC0;
    write_C812(kDeintDelayMode, delay_mode, channel);
}

} // namespace

void set_ip(int channel) {
    int c = channel_index(channel);
    bool nr = noise_reduction_on(channel);
    if (!nr && !interlaced(c)) {
        write_C812(kInterpolationMode, 0, channel);
        set_nr(channel);
    } else {
        set_interpolation(channel);
    }

    write_C812(kInputSyncControl, (g.PI_SYNC_POL[c] != 0 ? 0x18 : 0) + (interlaced(c) ? 2 : 1),
               channel);
    Reset_Input_Pol(channel);
    adjust_genlock_sync(channel);

    int field_control = 0;
    if (interlaced(c))
        field_control = output_interlaced(c) && g.PI_SCAN_MODE[c] == 1 ? 0x8C : 0x80;
    write_C812(kFieldControl, field_control, channel);
    bool bypass = (!interlaced(c) && nr) || g.PM_IPEN[c] == 0;
    write_C812(kDeintBypass, bypass ? 0x81 : 0x80, channel);
    set_field_memory(channel);
    write_C812(kDeintUpdate, 0x41, 0);
}

void set_ipregs(int channel) {
    int c = channel_index(channel);
    const CadenceGroup* group =
        std::find_if(std::begin(kCadenceGroups), std::end(kCadenceGroups),
                     [id = g.PM_SIGMODE[c]](const CadenceGroup& candidate) {
                         return candidate.ids[0] == id || candidate.ids[1] == id;
                     });
    // A signal outside the four groups returns here, so its cadence, pulldown and threshold
    // registers keep what was last written.
    if (group == std::end(kCadenceGroups))
        return;
    write_register_table(group->table, channel);
    // For a 480i signal the base 0x3E becomes 0xBE with PM_23PD set, 0x7E with PM_22PD set and
    // 0xFE with both.
    write_C812(kPulldownControl,
               group->pulldown_base | (g.PM_23PD[c] != 0 ? k32Pulldown : 0) |
                   (g.PM_22PD[c] != 0 ? k22Pulldown : 0),
               channel);
    write_C812(kSegmentedFrame, g.PM_24SF[c] != 0 ? 0x98 : 0x88, channel);
    // Two thresholds share the byte, so each must fit in four bits: 3 for PM_23PDSQTH and 5 for
    // PM_22PDSQTH give 0x53. Nothing here masks a larger value.
    write_C812(kPulldownThresholds, g.PM_23PDSQTH[c] | (g.PM_22PDSQTH[c] * 16), channel);
}

void set_ip_lut_L7_EP23(int channel) {
    write_register_table(kLutShortDelay, channel);
}

void set_ip_lut_L7_1F_EP23(int channel) {
    write_register_table(kLutLongDelay, channel);
}

// Strength 0 clears the enable and also writes zeros to the eight filter registers. A strength
// outside 0 to 4 writes the enable value 0x1F but leaves those registers as they were.
void set_mvflt(int channel) {
    int strength = g.PM_MVFLT[channel_index(channel)];
    write_C812(kMotionFilterEnable, strength != 0 ? 0x1F : 0, channel);
    if (strength >= 0 && strength < static_cast<int>(std::size(kMotionFilters)))
        write_register_table(kMotionFilters[strength], channel);
}

// Levels start at 1, hence the index level - 1. A valid level writes its own six registers and
// then the fourteen common ones; other values count as off and clear the first sixteen.
void set_diag(int channel) {
    int level = g.PM_DIAG[channel_index(channel)];
    if (level < 1 || level > static_cast<int>(std::size(kDiagLevels))) {
        write_register_table(kDiagOff, channel);
        return;
    }
    write_register_table(kDiagLevels[level - 1], channel);
    write_register_table(kDiagCommon, channel);
}

// Switching off touches the enable register alone. Each level table carries its own enable as the
// first row, so a change from off to a level needs no separate write.
void set_comb(int channel) {
    int level = g.PM_COMB[channel_index(channel)];
    if (level < 1 || level > static_cast<int>(std::size(kCombLevels)))
        write_C812(kCombEnable, 0, channel);
    else
        write_register_table(kCombLevels[level - 1], channel);
}

} // namespace c812
