/*
 * Computes the entries of the chroma correction table by pulling grid points toward the centres of
 * three regions. clrm_regions turns the three amounts into region parameters, and clrm_entry sends
 * one grid point through calc_clrm once per region, each warp starting from the result of the one
 * before. The pull is the product of a weight by distance and a weight by direction. Nothing is
 * stored between calls.
 */
#include "color/clrm_warp.h"

#include <algorithm>
#include <cmath>

namespace c812 {
namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kTurn = 2 * kPi;
constexpr double kPlaneMax = 1023.0;

// Angle of a unit vector from the positive y axis, in [0, 2 pi).
double angle_from_y(double ux, double uy) {
    // acos covers only half a turn, so the sign of ux picks the side: (1, 0) gives pi/2 and (-1,
    // 0) gives 3 pi/2.
    double a = std::acos(uy);
    return ux >= 0 ? a : kTurn - a;
}

// Raised-cosine wedge around the reference angle a2: half-width pi / p4 on
// the side of smaller angles, pi / p5 on the side of larger ones.
double angular_weight(double a1, double a2, double p4, double p5) {
    double f4 = (std::cos((a2 - a1) * p4) + 1) / 2;
    double f5 = (std::cos((a2 - a1) * p5) + 1) / 2;
    double low = kPi / p4;
    double high = kPi / p5;
    // The wedge reaches below angle 0 here, so its lower part reappears just under a full turn.
    // Those angles enter the cosine without subtracting the turn, which gives the right weight
    // only while p4 and p5 are whole numbers, as they are in clrm_regions.
    if (0 <= a2 && a2 < low) {
        if (0 <= a1 && a1 < a2)
            return f4;
        if (a2 <= a1 && a1 < a2 + high)
            return f5;
        if (a2 + kTurn - low <= a1 && a1 < kTurn)
            return f4;
        return 0;
    }
    if (low <= a2 && a2 < kTurn - high) {
        if (a2 - low <= a1 && a1 < a2)
            return f4;
        if (a2 <= a1 && a1 < a2 + high)
            return f5;
        return 0;
    }
    if (kTurn - high <= a2 && a2 < kTurn) {
        if (0 <= a1 && a1 < a2 - (kTurn - high))
            return f5;
        if (a2 - low <= a1 && a1 < a2)
            return f4;
        if (a2 <= a1 && a1 < kTurn)
            return f5;
        return 0;
    }
    return 0;
}

ClrmRegion region(int amount, ClrmRegion shape, int strength_step, int strength_base) {
    // Without this exit the base strength would still warp the region at amount 0.
    if (amount == 0)
        return {};
    shape.s = strength_step * amount + strength_base;
    shape.enable = 1;
    return shape;
}

} // namespace

ClrmRegions clrm_regions(int m1, int m2, int m3) {
    return {
        region(m3, {456, 688, 456, 0, 1, 1, 348, 0, 0}, 10, 36),
        region(m1, {772, 352, 0, 352, 9, 2, 648, 0, 0}, 20, 64),
        region(m2, {328, 300, 1020, 1020, 4, 4, 516, 0, 0}, 20, 64),
    };
}

void calc_clrm(double x, double y, double cx, double cy, double tx, double ty, double p4, double p5,
               double r, double s, int enable, double* out_x, double* out_y) {
    *out_x = x;
    *out_y = y;
    if (enable == 0)
        return;
    double dx = x - cx;
    double dy = y - cy;
    double d = std::sqrt(dx * dx + dy * dy);
    double q = r / 4;
    double half = r / 2;
    double w = 0;
    // The weight rises from 0 at the centre to s at a quarter of r and falls back to 0 at half of
    // r. For skin at amount 1, s is 46 and r is 348: distance 43.5 gives 11.5, 87 gives 46, 130.5
    // gives 11.5 again.
    if (d <= q)
        w = d * d / (q * q / s);
    else if (d <= half)
        w = (d - half) * (d - half) / (q * q / s);
    if (w == 0)
        return;

    double ux = dx / d; // d > 0 here: the weight is 0 at the centre
    double uy = dy / d;
    double rx = tx - cx;
    double ry = ty - cy;
    double ref = std::sqrt(rx * rx + ry * ry);
    double vx = ref > 0 ? rx / ref : 0;
    double vy = ref > 0 ? ry / ref : 0;
    double g = angular_weight(angle_from_y(ux, uy), angle_from_y(vx, vy), p4, p5);

    *out_x = std::clamp(x - w * ux * g, 0.0, kPlaneMax);
    *out_y = std::clamp(y - w * uy * g, 0.0, kPlaneMax);
}

std::uint32_t clrm_entry(const ClrmRegions& regions, int row, int column) {
    double x = column * kChromaGridStep;
    double y = row * kChromaGridStep;
    for (const ClrmRegion& k : regions)
        calc_clrm(x, y, k.cx, k.cy, k.tx, k.ty, k.p4, k.p5, k.r, k.s, k.enable, &x, &y);
    // The cast drops the fraction. The mask loses nothing, because grid points end at 63 * 16 =
    // 1008 and warped ones are clamped to 1023.
    auto field = [](double v) { return static_cast<std::uint32_t>(v) & 0x3FF; };
    return field(x) | field(y) << 10;
}

} // namespace c812
