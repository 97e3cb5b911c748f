// The signal mode table: the catalogue of video formats, loaded once from
// "ORVANTA_SigModeTBL.csv" in the working directory.
#pragma once

namespace c812 {

inline constexpr int kModeTableRows = 250;
inline constexpr int kModeNameLength = 51;
// Row whose format is assumed while a logo is shown.
inline constexpr int kLogoSignalMode = 11;

struct Imode_Record {
    int ID;
    double VTOTAL;
    int VTOTAL_TOL;
    int COL3;
    int HTOTAL;
    int HTOTAL_TOL;
    char NAME[kModeNameLength + 1];
    int ACT_HW;
    int ACT_VW;
    int COL9;
    int FV;
    int FV_TOL;
    int ACT_HST;
    int ACT_VST;
    int HS_W;
    int VS_W;
    int HS_POL;
    int VS_POL;
    double PCLK;
    int IFORMAT;
    int COLOR_SPEC;
    int SF24;
    int SCAN_MODE;
    int ASP;
};

struct ModeTableState {
    Imode_Record imode[kModeTableRows];
    int imode_p;
};

void Load_Imode_TBL();

} // namespace c812
