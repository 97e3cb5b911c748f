// Mode table files for tests: one row a struct, written in the file's column
// order. The defaults describe 1920x1080p60.
#pragma once

#include <string>
#include <vector>

namespace c812::test {

struct ModeRow {
    int id = 0;
    double vtotal = 1125;
    int vtotal_tol = 2;
    int col3 = 16;
    int htotal = 2200;
    int htotal_tol = 4;
    std::string name = "1920x1080p60";
    int act_hw = 1920;
    int act_vw = 1080;
    int col9 = 0;
    int fv = 6000;
    int fv_tol = 3;
    int act_hst = 192;
    int act_vst = 41;
    int hs_w = 44;
    int vs_w = 5;
    int hs_pol = 0;
    int vs_pol = 0;
    double pclk = 148.5;
    int iformat = 0;
    int color_spec = 2;
    int sf24 = 0;
    int scan_mode = 0;
    int asp = 1777778;
};

// The 24 columns, comma separated, with a line feed.
std::string mode_line(const ModeRow& row);
// A header line and the rows.
std::string mode_table(const std::vector<ModeRow>& rows);

// Rows of the common formats the simulated board carries by default.
ModeRow row_1080p60();
ModeRow row_1080i60();
ModeRow row_720p60();

} // namespace c812::test
