/*
 * Turns row structs into the text of a mode table file and supplies three ready rows. mode_table()
 * puts the header line first and appends what mode_line() gives for each row, so the order of the
 * fields there has to match the column names.
 */
#include "support/mode_rows.h"

#include <sstream>

namespace c812::test {

std::string mode_line(const ModeRow& r) {
    std::ostringstream out;
    // Default stream formatting drops needless decimals: 1125.0 is written as 1125, while 562.5
    // keeps its half.
    out << r.id << ',' << r.vtotal << ',' << r.vtotal_tol << ',' << r.col3 << ',' << r.htotal << ','
        << r.htotal_tol << ',' << r.name << ',' << r.act_hw << ',' << r.act_vw << ',' << r.col9
        << ',' << r.fv << ',' << r.fv_tol << ',' << r.act_hst << ',' << r.act_vst << ',' << r.hs_w
        << ',' << r.vs_w << ',' << r.hs_pol << ',' << r.vs_pol << ',' << r.pclk << ',' << r.iformat
        << ',' << r.color_spec << ',' << r.sf24 << ',' << r.scan_mode << ',' << r.asp << '\n';
    return out.str();
}

std::string mode_table(const std::vector<ModeRow>& rows) {
    std::string text = "ID,VTOTAL,VTOTAL_TOL,COL3,HTOTAL,HTOTAL_TOL,NAME,ACT_HW,ACT_VW,COL9,FV,"
                       "FV_TOL,ACT_HST,ACT_VST,HS_W,VS_W,HS_POL,VS_POL,PCLK,IFORMAT,COLOR_SPEC,"
                       "SF24,SCAN_MODE,ASP\n";
    for (const ModeRow& row : rows)
        text += mode_line(row);
    return text;
}

ModeRow row_1080p60() {
    return {};
}

// Vertical values count one field, half a frame: 1125 / 2 = 562.5 lines in total and 1080 / 2 =
// 540 active.
ModeRow row_1080i60() {
    ModeRow r;
    r.vtotal = 562.5;
    r.col3 = 5;
    r.name = "1920x1080i60";
    r.act_vw = 540;
    r.act_vst = 20;
    r.pclk = 74.25;
    r.scan_mode = 1;
    return r;
}

// The clock follows from the totals: 1650 * 750 * 60 Hz = 74.25 MHz.
ModeRow row_720p60() {
    ModeRow r;
    r.vtotal = 750;
    r.col3 = 4;
    r.htotal = 1650;
    r.name = "1280x720p60";
    r.act_hw = 1280;
    r.act_vw = 720;
    r.act_hst = 260;
    r.act_vst = 25;
    r.hs_w = 40;
    r.pclk = 74.25;
    return r;
}

} // namespace c812::test
