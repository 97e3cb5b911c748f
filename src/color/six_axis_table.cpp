#include "color/six_axis_table.h"

#include "color/clrm_warp.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace c812 {
namespace {

constexpr int kColorBank = 5;
constexpr int kControlLoad = 2;
constexpr int kControlSixAxis = 5;
constexpr int kEntriesPerGroup = 16;

// The angle unit of the adjustment: pi as the table has always been computed with.
constexpr double kPi = 3.141592;
constexpr double kTurn = 2 * kPi;
constexpr double kSector = 60 * kPi / 180;

constexpr double degrees(double d) {
    return d * kPi / 180;
}

// Angles of axes 0..5: red, yellow, green, cyan, blue, magenta.
constexpr double kAxisAngle[kSixAxes] = {degrees(105), degrees(165), degrees(225),
                                         degrees(285), degrees(345), degrees(45)};

constexpr int kCoordinateMin = -512;
constexpr int kCoordinateMax = 511;
constexpr double kPullBackStep = 0.01;
constexpr int kValueOne = 1024;
constexpr int kValueMax = 0x7FF;

struct Sector {
    int lower, upper;
    double start; // angle of the lower axis, below 0 for the sector around 0
};

Sector sector_of(double theta) {
    if (theta < kAxisAngle[5])
        return {4, 5, degrees(-15)};
    if (theta >= kAxisAngle[4])
        return {4, 5, kAxisAngle[4]};
    if (theta < kAxisAngle[0])
        return {5, 0, kAxisAngle[5]};
    int lower = 0;
    while (theta >= kAxisAngle[lower + 1])
        ++lower;
    return {lower, lower + 1, kAxisAngle[lower]};
}

double radial_weight(const SixAxisSettings& s, double d) {
    if (s.ring_off != 0)
        return 1;
    if (d >= 100 * (kSixAxisRings - 1))
        return s.ring[kSixAxisRings - 1];
    int j = static_cast<int>(d / 100);
    double t = (d - 100 * j) / 100;
    return s.ring[j + 1] * t + s.ring[j] * (1 - t);
}

bool in_range(int v) {
    return v >= kCoordinateMin && v <= kCoordinateMax;
}

bool fits(double rho, double c, double s, SixAxisPoint& p) {
    p = {static_cast<int>(std::round(rho * c)), static_cast<int>(std::round(rho * s))};
    return in_range(p.x) && in_range(p.y);
}

} // namespace

// While rho stays in one binary exponent range, every step of 0.01 subtracts
// the same representable amount, so the first fitting step count there is
// found by bisection on rho - n * step instead of taking millions of steps.
SixAxisPoint six_axis_pull_back(double rho, double c, double s) {
    SixAxisPoint p{};
    while (!fits(rho, c, s, p)) {
        int exponent = 0;
        std::frexp(rho, &exponent);
        double low = std::ldexp(1.0, exponent - 1);
        double ulp = std::ldexp(1.0, exponent - 53);
        auto units = static_cast<std::int64_t>(std::nearbyint(kPullBackStep / ulp));
        auto steps = static_cast<std::int64_t>((rho - low) / (static_cast<double>(units) * ulp));
        if (steps < 3) {
            rho -= kPullBackStep; // near the bottom of the range: one step as it comes
            continue;
        }
        steps -= 2; // every step up to here stays inside the range
        auto after = [&](std::int64_t n) { return rho - static_cast<double>(n * units) * ulp; };
        if (!fits(after(steps), c, s, p)) {
            rho = after(steps);
            continue;
        }
        std::int64_t none = 0; // step counts known not to fit
        std::int64_t fit = steps;
        while (fit - none > 1) {
            std::int64_t mid = none + (fit - none) / 2;
            (fits(after(mid), c, s, p) ? fit : none) = mid;
        }
        fits(after(fit), c, s, p);
        return p;
    }
    return p;
}

SixAxisSettings six_axis_settings(const ColorCorrectionSettings& record, int c) {
    SixAxisSettings s{};
    for (int k = 0; k < kSixAxes; ++k) {
        s.gain[k] = record.saturation_gain[2 * k + c];
        s.hue[k] = record.hue_shift[2 * k + c];
        s.value[k] = record.value_factor[2 * k + c];
    }
    for (int j = 0; j < kSixAxisRings; ++j)
        s.ring[j] = record.ring[2 * j + c];
    s.interpolation = record.interpolation_mode[c];
    s.ring_off = record.ring_off[c];
    return s;
}

std::uint32_t uvlut_entry(const SixAxisSettings& s, int row, int column) {
    int v = kChromaGridStep * row - 512;
    int u = kChromaGridStep * column - 512;
    double theta = std::atan2(v, u);
    double d = std::sqrt(u * u + v * v);
    double weight = radial_weight(s, d);
    if (theta < 0)
        theta += kTurn;
    else if (theta > kTurn)
        theta -= kTurn;

    Sector sec = sector_of(theta);
    // Weight of the upper axis. Written as t and 1 - t, the two weights sum
    // to exactly 1, so equal settings on both axes give exactly that setting
    // (a neutral table keeps its value field at 1024).
    double t = s.interpolation != 0 ? 1 - (1 + std::cos(3 * (theta - sec.start))) / 2
                                    : (theta - sec.start) / kSector;
    auto blend = [t](double lower, double upper) { return upper * t + lower * (1 - t); };
    double gain = blend(s.gain[sec.lower], s.gain[sec.upper]);
    auto radians = [](int h) { return 2.0 * h * kPi / 360; };
    double hue = blend(radians(s.hue[sec.lower]), radians(s.hue[sec.upper]));
    double value = blend(s.value[sec.lower], s.value[sec.upper]);

    double phi = theta + hue;
    SixAxisPoint p = six_axis_pull_back(d * gain, std::cos(phi), std::sin(phi));
    double factor = weight * (value - 1) + 1;
    // Saturated so that a factor beyond the field's range cannot wrap.
    int g = static_cast<int>(std::clamp(factor * kValueOne, 0.0, double(kValueMax)));
    return static_cast<std::uint32_t>(p.x + 512) | static_cast<std::uint32_t>(p.y + 512) << 10 |
           static_cast<std::uint32_t>(g) << 20;
}

void set_uvlut(int ch, const SixAxisSettings& settings) {
    write_C812(kBankSelect, kColorBank, ch);
    write_C812(kColorTableControl, kControlLoad, ch);
    write_C812(kColorTableIndex, 0, ch);
    write_C812(kColorTableIndex, 0, ch);
    std::uint32_t group[kEntriesPerGroup];
    for (int first = 0; first < kChromaTableEntries; first += kEntriesPerGroup) {
        for (int i = 0; i < kEntriesPerGroup; ++i) {
            int index = first + i;
            group[i] = uvlut_entry(settings, index / kChromaTableSize, index % kChromaTableSize);
        }
        for (std::uint32_t entry : group) {
            for (int byte = 0; byte < 4; ++byte)
                write_C812(kColorTableData, static_cast<int>((entry >> (8 * byte)) & 0xFF), ch);
        }
    }
    write_C812(kColorValueField, 1, ch);
    write_C812(kColorTableControl, kControlSixAxis, ch);
}

} // namespace c812
