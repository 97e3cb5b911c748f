/*
 * Works out which part of each channel's input is used and where it lands on the panel, keeping
 * the results in the shared state g. The output side chooses a Window from the display mode, the
 * scan setting and the panel size, while the input side normally takes the measured input. A
 * channel whose input width is 0 copies an output window instead, so the output windows must be up
 * to date before calc_input_window_init runs.
 */
#include "pipeline/window_geometry.h"

#include "core/globals.h"

namespace c812 {
namespace {

struct Window {
    int hst, hw, vst, vw;
};

void store_output_window(int c, const Window& w) {
    g.PM_OWIN_HST[c] = w.hst;
    g.PM_OWIN_HW[c] = w.hw;
    g.PM_OWIN_VST[c] = w.vst;
    g.PM_OWIN_VW[c] = w.vw;
}

// Only ports 0 and 1 name an output window to copy; others take the channel's own.
int no_signal_source(int c) {
    // The port can name the other channel's window: channel 0 on port 1 copies the output window
    // of channel 1.
    int port = selected_input(c);
    return port == 0 || port == 1 ? port : c;
}

// Truncated, not rounded: 1920 by 1080 gives 17 and 1440 by 1080 gives 13. A height of 0 gives 0.
int aspect_tenths(int width, int height) {
    return product_quotient(10, width, height);
}

// One axis of the crop that centres a panel-sized window in a larger input.
void crop_axis(bool crop, int input, int panel, int& start, int& size) {
    // Each axis decides for itself, so an input can be cropped across and left whole down. An
    // input of 1920 on a panel of 1280 starts at 320 with size 1280.
    if (crop && input > panel) {
        start = (input - panel) / 2;
        size = panel;
    } else {
        start = 0;
        size = input;
    }
}

Window fill(int phw, int pvw) {
    return {0, phw, 0, pvw};
}

// Never scales: a smaller input is centred and a larger one gets the full panel axis. An input
// 1280 wide on a 1920 panel starts at 320.
Window one_to_one(int ihw, int fvw, int phw, int pvw) {
    Window w{};
    if (ihw <= phw) {
        w.hw = ihw;
        w.hst = (phw - ihw) / 2;
    } else {
        w.hw = phw;
        w.hst = 0;
    }
    if (fvw < pvw) {
        w.vw = fvw;
        w.vst = (pvw - fvw) / 2;
    } else {
        w.vw = pvw;
        w.vst = 0;
    }
    return w;
}

Window keep_aspect(int ihw, int fvw, int phw, int pvw, int ap, int ai) {
    Window w{};
    if (ap > ai) {
        // Without a frame height there is no aspect to keep: fill the panel.
        if (fvw == 0)
            return fill(phw, pvw);
        // The panel is wider than the input, so the height is filled and the sides stay free. An
        // input of 1440 by 1080 on 1920 by 1080 gives a width of 1440 starting at 240.
        w.hw = product_quotient(ihw, pvw, fvw);
        w.hst = (phw - w.hw) / 2;
        w.vw = pvw;
        w.vst = 0;
    } else {
        // ihw > 0 here: without an input the substitute aspects choose the branch above.
        w.hw = phw;
        w.hst = 0;
        w.vw = product_quotient(phw, fvw, ihw);
        w.vst = (pvw - w.vw) / 2;
    }
    return w;
}

Window fixed_aspect(int aw, int ah, int threshold, int phw, int pvw, int ap) {
    Window w{};
    // The threshold is the wanted aspect in truncated tenths, comparable with ap. For 4:3 on 1920
    // by 1080, 17 exceeds 13, so the width becomes 1080 * 4 / 3 = 1440, starting at 240.
    if (ap > threshold) {
        w.hw = product_quotient(pvw, aw, ah);
        w.hst = (phw - w.hw) / 2;
        w.vw = pvw;
        w.vst = 0;
    } else {
        w.hw = phw;
        w.hst = 0;
        w.vw = product_quotient(phw, ah, aw);
        w.vst = (pvw - w.vw) / 2;
    }
    return w;
}

struct FixedAspect {
    int w, h, threshold;
};

Window channel0_window(int phw, int pvw) {
    int ihw = g.PI_ACT_HW[0];
    // A scan mode of 1 doubles the measured height, so 540 lines count as 1080 in the aspect and
    // size calculations.
    int fvw = g.PI_ACT_VW[0] * (g.PI_SCAN_MODE[0] + 1);
    int ap = ihw == 0 ? 1 : aspect_tenths(phw, pvw);
    int ai = ihw == 0 ? 0 : aspect_tenths(ihw, fvw);
    switch (g.PM_DISPLAY_MODE) {
    case 1:
        switch (g.PM_SCAN) {
        case 1:
            return one_to_one(ihw, fvw, phw, pvw);
        case 2:
        case 3:
        case 4:
        case 5: {
            static constexpr FixedAspect kAspects[] = {
                {3, 2, 15}, {4, 3, 13}, {5, 4, 12}, {16, 9, 17}};
            // The table order follows PM_SCAN: 2 to 5 select entries 0 to 3, so the case labels
            // and the table must change together.
            const FixedAspect& a = kAspects[g.PM_SCAN - 2];
            return fixed_aspect(a.w, a.h, a.threshold, phw, pvw, ap);
        }
        case 6:
            return keep_aspect(ihw, fvw, phw, pvw, ap, ai);
        default:
            return fill(phw, pvw);
        }
    case 2:
        return keep_aspect(ihw, fvw, phw, pvw, ap, ai);
    case 3:
        return {0, product_quotient(2, phw, 3), 0, pvw};
    case 4:
        return {0, phw / 2, 0, pvw};
    default:
        return fill(phw, pvw);
    }
}

Window channel1_window(int phw, int pvw) {
    switch (g.PM_DISPLAY_MODE) {
    case 1:
        // Adding 0.9 before the cast rounds a fractional third up, so start plus size meets the
        // panel edge exactly. A width of 1366 gives start 911 and size 455.
        return {static_cast<int>(2.0 * phw / 3.0 + 0.9), phw / 3,
                static_cast<int>(2.0 * pvw / 3.0 + 0.9), pvw / 3};
    case 2:
        return {static_cast<int>(2.0 * phw / 3.0 + 0.9), phw / 3,
                static_cast<int>(static_cast<double>(pvw) / 3.0 + 0.9), pvw / 3};
    case 3:
        return {phw / 2, phw / 2, 0, pvw};
    case 4:
        return {0, phw, 0, pvw};
    default:
        return {0, 0, 0, 0};
    }
}

} // namespace

void calc_input_window_init(int channel) {
    if (channel != 0 && channel != 1)
        return;
    int c = channel;
    if (c == 0) {
        bool crop = g.PM_DISPLAY_MODE == 0 && g.PM_SCAN == 1;
        crop_axis(crop, g.PI_ACT_HW[0], g.PS_PANEL_ACT_HW, g.PM_IWIN_HST[0], g.PM_IWIN_HW[0]);
        crop_axis(crop, g.PI_ACT_VW[0], g.PS_PANEL_ACT_VW, g.PM_IWIN_VST[0], g.PM_IWIN_VW[0]);
    } else {
        g.PM_IWIN_HST[1] = 0;
        g.PM_IWIN_VST[1] = 0;
        bool shown = g.PM_DISPLAY_MODE != 0;
        g.PM_IWIN_HW[1] = shown ? g.PI_ACT_HW[1] : 0;
        g.PM_IWIN_VW[1] = shown ? g.PI_ACT_VW[1] : 0;
    }
    // Runs last because it overwrites the window set above for either channel.
    if (g.PI_ACT_HW[c] == 0) {
        int src = no_signal_source(c);
        g.PM_IWIN_HST[c] = g.PM_OWIN_HST[src];
        g.PM_IWIN_HW[c] = g.PM_OWIN_HW[src];
        g.PM_IWIN_VST[c] = g.PM_OWIN_VST[src];
        g.PM_IWIN_VW[c] = g.PM_OWIN_VW[src];
    }
}

void calc_display_window_init(int channel) {
    if (channel != 0 && channel != 1)
        return;
    int phw = g.PS_PANEL_ACT_HW;
    int pvw = g.PS_PANEL_ACT_VW;
    store_output_window(channel,
                        channel == 0 ? channel0_window(phw, pvw) : channel1_window(phw, pvw));
    // This matters for channel 1, whose window is empty in display mode 0; channel 0 already fills
    // the panel there.
    if (g.PI_ACT_HW[channel] == 0 && g.PM_DISPLAY_MODE == 0)
        store_output_window(channel, fill(phw, pvw));
}

void calc_display_window_p2() {
    // Shares channel 1's slot with calc_display_window_init, so whichever of the two runs last
    // decides the window.
    store_output_window(1, {0, g.P2_PANEL_ACT_HW, 0, g.P2_PANEL_ACT_VW});
}

} // namespace c812
