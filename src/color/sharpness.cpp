#include "color/sharpness.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/param_store.h"

#include <algorithm>
#include <cstdint>

namespace c812 {
namespace {

constexpr int kTapCount = 5;
using Taps = std::uint8_t[kTapCount];

struct FilterRegisters {
    int mode;
    int level;
    int taps[kTapCount];
};

constexpr FilterRegisters kHorizontal = {kSharpnessHMode,
                                         kSharpnessHLevel,
                                         {kSharpnessHTaps[0], kSharpnessHTaps[1],
                                          kSharpnessHTaps[2], kSharpnessHTaps[3],
                                          kSharpnessHTaps[4]}};
constexpr FilterRegisters kVertical = {kSharpnessVMode,
                                       kSharpnessVLevel,
                                       {kSharpnessVTaps[0], kSharpnessVTaps[1], kSharpnessVTaps[2],
                                        kSharpnessVTaps[3], kSharpnessVTaps[4]}};

constexpr int kModeOff = 0;
constexpr int kModeSoften = 1;
constexpr int kModeSharpen = 2;

constexpr int kSoftestLevel = -10;
// Levels -10 .. 0.
constexpr Taps kSoftenTaps[] = {
    {24, 3, 5, 6, 6}, {28, 3, 5, 5, 5}, {32, 4, 4, 4, 4}, {36, 4, 4, 4, 2},
    {40, 4, 4, 4, 0}, {44, 4, 4, 2, 0}, {48, 4, 4, 0, 0}, {52, 4, 2, 0, 0},
    {56, 4, 0, 0, 0}, {60, 2, 0, 0, 0}, {0, 0, 0, 0, 0},
};

// The stronger the enlargement, the wider the peaking kernel.
constexpr Taps kSharpenAbove2_5 = {0x40, 0x1F, 0xE5, 0xE1, 0xFB};
constexpr Taps kSharpenAbove2_0 = {0x40, 0x16, 0xE0, 0xF7, 0xF3};
constexpr Taps kSharpenAbove1_25 = {0x40, 0x0A, 0xE0, 0x0A, 0xEC};
constexpr Taps kSharpenUpTo1_25 = {0x40, 0x38, 0x38, 0x38, 0x38};

// Scaling ratio as the filters see it: divided in single precision, then
// compared in double. An empty input window counts as unscaled.
double scale_ratio(float out, float in) {
    if (in == 0.0f)
        return 1.0;
    // Single precision matters at the thresholds: 1024 / 1280 comes out just above 0.8, so
    // compensation_level returns 2 for it, where a ratio of 0.79 returns 1.
    return static_cast<double>(out / in);
}

const Taps& sharpen_taps(double q) {
    // The limits are exclusive, so a ratio of exactly 2.0 uses the kernel for above 1.25.
    if (q > 2.5)
        return kSharpenAbove2_5;
    if (q > 2.0)
        return kSharpenAbove2_0;
    if (q > 1.25)
        return kSharpenAbove1_25;
    return kSharpenUpTo1_25;
}

void program_filter(const FilterRegisters& regs, int level, double q, int ch) {
    // The sign of the level picks the mode. For softening, the taps carry the strength and the
    // level register gets 0: level -3 uses row 7, {52, 4, 2, 0, 0}, and -15 is held at row 0. For
    // sharpening, the ratio picks the taps and the level register carries the strength.
    write_C812(regs.mode, level == 0 ? kModeOff : level < 0 ? kModeSoften : kModeSharpen, ch);
    // Softer than the softest row is the softest row.
    const Taps& taps =
        level > 0 ? sharpen_taps(q) : kSoftenTaps[std::max(level, kSoftestLevel) - kSoftestLevel];
    for (int i = 0; i < kTapCount; ++i)
        write_C812(regs.taps[i], taps[i], ch);
    write_C812(regs.level, level > 0 ? level & 0xFF : 0, ch);
}

// Compensation for a downscaled direction: detail lost in the reduction is
// given back as extra sharpening.
int compensation_level(double r) {
    // The tests run from the smallest ratio up, and the first match wins: 720 from 1920 is 0.375
    // and gives 5, 960 from 1920 is 0.5 and gives 2.
    if (r <= 0.45)
        return 5;
    if (r <= 0.5)
        return 2;
    if (r <= 0.8)
        return 1;
    if (r <= 0.95)
        return 2;
    return 0;
}

} // namespace

void set_sharpness(int ch) {
    int c = channel_index(ch);
    int h = g.PM_HSHARP[c];
    // Compensation is left out when the user asked for softening. A setting of 0 with compensation
    // 2 sharpens at level 2, while -3 stays -3.
    if (h >= 0)
        h += g.Sharpness_H_Compensate[c];
    int v = g.PM_VSHARP[c];
    if (v >= 0)
        v += g.Sharpness_V_Compensate[c];

    // The window height is multiplied by the scan mode plus one: 540 lines with scan mode 1 count
    // as 1080.
    float in_lines =
        static_cast<float>(g.PM_IWIN_VW[c]) * (static_cast<float>(g.PI_SCAN_MODE[c]) + 1.0f);
    double qh =
        scale_ratio(static_cast<float>(g.PM_OWIN_HW[c]), static_cast<float>(g.PM_IWIN_HW[c]));
    double qv = scale_ratio(static_cast<float>(g.PM_OWIN_VW[c]), in_lines);
    program_filter(kHorizontal, h, qh, ch);
    program_filter(kVertical, v, qv, ch);
}

void Sharpness_H_Compensate_Fun(int channel, int in_width, int in_height, int out_width,
                                int out_height) {
    double rh = scale_ratio(static_cast<float>(out_width), static_cast<float>(in_width));
    double rv = scale_ratio(static_cast<float>(out_height), static_cast<float>(in_height));
    // Both directions get the stronger of the two levels: halving only the width gives 2 and 0,
    // and 2 is stored for each.
    auto level =
        static_cast<std::uint8_t>(std::max(compensation_level(rh), compensation_level(rv)));
    int c = channel_index(channel);
    g.Sharpness_H_Compensate[c] = level;
    g.Sharpness_V_Compensate[c] = level;
}

} // namespace c812
