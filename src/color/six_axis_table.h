// The six-axis colour adjustment: per hue axis a saturation gain, a hue shift
// and a value factor, with a radial profile, turned into the chip's 64 x 64
// chroma table including its value field.
#pragma once

#include "core/param_store.h"

#include <cstdint>

namespace c812 {

inline constexpr int kSixAxes = 6;
inline constexpr int kSixAxisRings = 8;

// One channel's settings.
struct SixAxisSettings {
    double gain[kSixAxes];  // 1.0 = unchanged distance from the centre
    int hue[kSixAxes];      // degrees
    double value[kSixAxes]; // 1.0 = unchanged
    int interpolation;      // non-zero: raised cosine between axes; 0: linear
    double ring[kSixAxisRings];
    int ring_off; // non-zero: radial weight 1 everywhere
};

struct SixAxisPoint {
    int x, y;
    bool operator==(const SixAxisPoint&) const = default;
};

// The point rho (cos_phi, sin_phi), each coordinate rounded half away from
// zero, pulled back along its ray in steps of 0.01 until both lie in
// -512..511, with exactly the result of taking those steps one by one.
SixAxisPoint six_axis_pull_back(double rho, double cos_phi, double sin_phi);

// Channel c's settings out of the record that interleaves both channels.
SixAxisSettings six_axis_settings(const ColorCorrectionSettings& record, int c);

// The table entry of grid point (row, column): bits 0-9 X + 512, bits 10-19
// Y + 512, bits 20-30 the value factor with 1024 = 1.0.
std::uint32_t uvlut_entry(const SixAxisSettings& settings, int row, int column);

// Computes and writes the whole table of channel ch.
void set_uvlut(int ch, const SixAxisSettings& settings);

} // namespace c812
