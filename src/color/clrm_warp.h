// The arithmetic of the memory-colour correction table: the three region
// warps (skin, blue, green) that move a chroma grid point toward a region's
// centre, and the packed table entry of one grid point. Pure functions, no
// chip access, so the table can be computed and checked on its own.
#pragma once

#include <array>
#include <cstdint>

namespace c812 {

inline constexpr int kChromaTableSize = 64;
inline constexpr int kChromaTableEntries = kChromaTableSize * kChromaTableSize;
// Spacing of the grid points on the 0..1023 chroma plane.
inline constexpr int kChromaGridStep = 16;

// One region warp; all zero (enable 0) for a region whose amount is 0.
struct ClrmRegion {
    double cx, cy, tx, ty, p4, p5, r, s;
    int enable;
};

// The regions in the order they are applied: skin, blue, green.
using ClrmRegions = std::array<ClrmRegion, 3>;

// Regions for the amounts blue m1, green m2 and skin m3.
ClrmRegions clrm_regions(int m1, int m2, int m3);

// Applies one region warp to (x, y). A disabled region returns the point unchanged.
void calc_clrm(double x, double y, double cx, double cy, double tx, double ty, double p4, double p5,
               double r, double s, int enable, double* out_x, double* out_y);

// The table entry of grid point (row, column) after all three warps: bits 0-9
// the corrected x, bits 10-19 the corrected y, the rest 0.
std::uint32_t clrm_entry(const ClrmRegions& regions, int row, int column);

} // namespace c812
