// The two gamma lookup tables of each channel block. Start-up fills both with
// the same seven power-law curves; a picture's gamma setting then only picks
// one of them through the table's curve selects.
#pragma once

namespace c812 {

inline constexpr int kGammaCurves = 7;
// Curve select value that leaves the signal uncorrected.
inline constexpr int kGammaNoCurve = 64;

// Loads table 1 (table 2) of channel block ch and leaves both of its curve
// selects at kGammaNoCurve.
void set_gamma1_tbl7(int ch);
void set_gamma2_tbl7(int ch);

} // namespace c812
