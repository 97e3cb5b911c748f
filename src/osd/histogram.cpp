#include "osd/histogram.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "osd/osd.h"

namespace c812 {
namespace {

constexpr int kScaleCodeBase = 16;

constexpr int kBarHeight = 40;
constexpr int kFullScale = 256;
constexpr int kEvenBarColour = 252;
constexpr int kOddBarColour = 249;
constexpr int kUnknownWidth = 255;

int* last_widths(int bar) {
    int* const bars[kHistogramBars] = {g.pm_HIST0_Buf, g.pm_HIST1_Buf, g.pm_HIST2_Buf,
                                       g.pm_HIST3_Buf, g.pm_HIST4_Buf, g.pm_HIST5_Buf,
                                       g.pm_HIST6_Buf, g.pm_HIST7_Buf};
    return bars[bar];
}

int bin_word(int ch, int k) {
    return kHistogramBins[ch] + (k << 8);
}

void clear_plane(int plane) {
    osd_paint(0, g.PS_PANEL_ACT_HW, 0, g.PS_PANEL_ACT_VW, kOsdBackground, plane);
}

// Outside dual output both channels would draw on plane 0: channel c's
// histogram alone, on plane 0 shown and both planes cleared.
void show_one_histogram(int c) {
    g.PM_DIS_HISTOGRAM[1 - c] = 0;
    osd_func249(0);
    clear_plane(0);
    clear_plane(1);
}

} // namespace

// Counts how often the limit can be halved before the area exceeds it. 1920 x 1080 is 2073600,
// which fits 2097152 but not 1048576, so the code is 1; 720 x 480 gives 3, and a zero area stops
// at 10.
int histogram_scale_code(int hw, int vw) {
    const unsigned area = static_cast<unsigned>(vw) * static_cast<unsigned>(hw);
    unsigned limit = 0x200000;
    int code = 0;
    while (code < 10 && area <= limit) {
        limit >>= 1;
        ++code;
    }
    return code;
}

void osd_func249d(int ch) {
    const int c = channel_index(ch);
    write_C812(kHistogramScale,
               histogram_scale_code(g.PM_OWIN_HW[c], g.PM_OWIN_VW[c]) + kScaleCodeBase, c);
    int width[kHistogramBars];
    for (int k = 0; k < kHistogramBars; ++k)
        width[k] = read_C812(bin_word(c, k), 0) + 1;
    const int plane = g.PM_DISPLAY_MODE == kDualOutputMode ? c : 0;
    for (int k = 0; k < kHistogramBars; ++k) {
        const int y = g.PM_OSD_VST + kBarHeight * (k + 1);
        const int colour = k % 2 == 0 ? kEvenBarColour : kOddBarColour;
        const int last = last_widths(k)[c];
        osd_paint(g.PM_OSD_HST, width[k], y, kBarHeight, colour, plane);
        if (width[k] < last)
            osd_paint(g.PM_OSD_HST + width[k], last - width[k], y, kBarHeight, kOsdBackground,
                      plane);
        osd_paint(g.PM_OSD_HST + kFullScale, 1, y, kBarHeight, colour, plane);
    }
    for (int k = 0; k < kHistogramBars; ++k)
        last_widths(k)[c] = width[k];
}

void osd_func249(int ch) {
    print("ch %d\n", ch);
    osd_write_inh_ct(1, 1);
    osd_func249d(ch);
    if (g.PM_DISPLAY_MODE == kPreprocessingMode) {
        if (ch == 0)
            osd_on(0, g.PS_PANEL_ACT_HW, 0, g.PS_PANEL_ACT_VW, g.PM_OSD_TRANS, 0, 0, 0, 0);
        else if (ch == 1)
            osd_on(0, g.P2_PANEL_ACT_HW, 0, g.P2_PANEL_ACT_VW, g.PM_OSD_TRANS, 0, 0, 0, 1);
    } else {
        osd_on(0, g.PS_PANEL_ACT_HW, 0, g.PS_PANEL_ACT_VW, g.PM_OSD_TRANS, 0, 0, 0, ch);
    }
    osd_write_inh_ct(0, 1);
}

void reset_pm_HIST_Buf() {
    for (int k = 0; k < kHistogramBars; ++k)
        last_widths(k)[0] = last_widths(k)[1] = kUnknownWidth;
}

void Set_Histogram(int on) {
    const int c = channel_index(g.PM_CHANNEL);
    if (on != 0) {
        print("Histogram On %d,%d\n", g.PM_CHANNEL, g.PM_DISPLAY_MODE);
        set_osd();
        osd_write_plt();
        g.ST_OSDAD[0] = g.PS_OSDSAD0;
        g.ST_OSDAD[1] = g.PS_OSDSAD1;
        g.PM_DIS_HISTOGRAM[c] = 1;
        if (g.PM_DISPLAY_MODE == kDualOutputMode)
            osd_func249(c);
        else
            show_one_histogram(c);
    } else {
        print("Histogram Off %d\n", g.PM_CHANNEL);
        g.PM_DIS_HISTOGRAM[c] = 0;
        osd_off(g.PM_DISPLAY_MODE == kDualOutputMode ? c : 0);
    }
    reset_pm_HIST_Buf();
}

void histogram_left_dual_output() {
    // Outside dual output the bars are drawn on plane 0, where channel 0's
    // already were: channel 1's move there, and of two the selected one's stays.
    if (g.PM_DIS_HISTOGRAM[1] == 0)
        return;
    show_one_histogram(g.PM_DIS_HISTOGRAM[0] != 0 ? channel_index(g.PM_CHANNEL) : 1);
    reset_pm_HIST_Buf();
}

} // namespace c812
