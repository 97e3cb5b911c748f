#include "pipeline/display_window.h"

#include "color/sharpness.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/param_store.h"
#include "input/dual_input.h"
#include "pipeline/window_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <span>

namespace c812 {
namespace {

constexpr int kScalerOn = 0x47;
// Replaces kScalerOn for the horizontal up-scaler when both channel banks work on one picture.
constexpr int kJoinedUpScalerOn = 0xCF;
constexpr int kSecondOutputVUpOn = 3;

// Command bits: 7 always, 2 the channel, 1 down-scaling, 0 horizontal.
constexpr int kFilterHorizontal = 0x81;
constexpr int kFilterVertical = 0x80;
constexpr int kFilterDown = 2;
constexpr int kFilterChannel1 = 4;

// One row of a filter table: set applies to ratios strictly less than below. Rows must stay in
// ascending order, because the first match wins.
struct FilterStep {
    double below;
    int set;
};
constexpr FilterStep kHorizontalFilters[] = {{0.25, 0}, {0.35, 2},  {0.45, 4},  {0.55, 6},
                                             {0.65, 8}, {0.75, 12}, {0.85, 22}, {0.95, 32}};
constexpr FilterStep kVerticalFilters[] = {{0.3, 0}, {0.4, 2},  {0.5, 4},  {0.6, 6},
                                           {0.7, 8}, {0.8, 12}, {0.9, 22}, {1.0, 33}};
constexpr int kWidestFilter = 46;

// The scaled line must end this many pixels before the output line does.
constexpr double kRightMargin = 5.0;
// Added before truncation to round a positive value up in steps of 1/65536: 3.33 becomes 4.33 and
// then 4, while an exact 3 becomes 3.99998 and stays 3.
constexpr double kRoundUp = 1.0 - 1.0 / 65536.0;

// The output raster a channel is shown on.
struct Panel {
    bool second_output;
    int hw, vw, hst, vst, hcyc;
};

Panel panel_of(int channel) {
    const bool dual_output = g.PM_DISPLAY_MODE == kDualOutputMode;
    Panel p{};
    p.second_output = dual_output && channel == 1;
    if (p.second_output) {
        p.hw = g.P2_PANEL_ACT_HW;
        p.vw = g.P2_PANEL_ACT_VW;
        p.hst = g.P2_PANEL_ACT_HST;
        p.vst = g.P2_PANEL_ACT_VST;
        p.hcyc = g.P2_PANEL_HS_CYCL;
        return p;
    }
    if (!dual_output || channel == 0) {
        p.hw = g.PS_PANEL_ACT_HW;
        p.vw = g.PS_PANEL_ACT_VW;
    }
    p.hst = g.PS_PANEL_ACT_HST;
    p.vst = g.PS_PANEL_ACT_VST;
    p.hcyc = g.PS_PANEL_HS_CYCL;
    return p;
}

// The banks a write goes to: one channel's, or channel 0's and then channel 1's.
struct Banks {
    int channel;
    // When set, channel is ignored and each write goes to both banks, channel 0 first.
    bool both;

    void write(int word, int value) const {
        if (!both) {
            write_C812(word, value, channel);
            return;
        }
        write_C812(word, value, 0);
        write_C812(word, value, 1);
    }
};

// Truncation toward zero that stays within int for any window values.
int to_int(double v) {
    // std::clamp lets NaN through, and converting NaN or an out-of-range double to int is
    // undefined, so both cases are dealt with before the cast.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(
        std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Keeps the low 16 bits, so the value wraps instead of saturating: -1 becomes 65535 and 65537
// becomes 1.
int truncate16(std::int64_t v) {
    return static_cast<std::uint16_t>(v);
}

// out / in in single precision. A zero size has no ratio: it is taken as 1,
// which leaves both scalers of that direction off.
double size_ratio(std::int64_t out, std::int64_t in) {
    if (in == 0)
        return 1.0;
    // Both operands are rounded to float before the division, and callers compare the result with
    // 1.0 to pick a scaler. Equal sizes give exactly 1.
    return static_cast<float>(out) / static_cast<float>(in);
}

// (num x 65536) / den + 1 in 16 bits; 0 without a divisor.
int fraction16(std::int64_t num, std::int64_t den) {
    if (den == 0)
        return 0;
    return truncate16(num * 65536 / den + 1);
}

// Scale ratio register: (small - 1) / (large - 1) as a 0.16 fraction plus one
// unit. A window one pixel large leaves no divisor and gets no ratio.
int scale_ratio(int a, int b) {
    // The order of a and b does not matter. For 960 and 1920 this is 959 x 65536 / 1919 = 32750,
    // plus 1 = 32751.
    int q = fraction16(std::min(a, b) - 1, std::max(a, b) - 1);
    // Equal sizes come out as 65537, which wraps to 1, so the threshold turns them into "no
    // ratio". A small side of one pixel gives 1 as well and ends the same way.
    return q <= 9 ? 0 : q;
}

int filter_set(std::span<const FilterStep> steps, double ratio) {
    for (const FilterStep& step : steps)
        if (ratio < step.below)
            return step.set;
    return kWidestFilter;
}

// A live picture is moved and resized one unit per write, never in one jump.
// Counted in the register's signed 16-bit range, so that a negative start is
// reached directly and an unchanged value costs one write.
void ramp(int word, int channel, int target) {
    // The register is read back as signed, so 0xFFFE counts as -2. Going from -2 to 1 then writes
    // -2, -1, 0 and 1, one write more than the distance; an unsigned start would walk through tens
    // of thousands of values.
    int value = static_cast<std::int16_t>(read_C812(word, channel));
    const int goal = static_cast<std::int16_t>(target);
    write_C812(word, value, channel);
    while (value != goal) {
        value += value < goal ? 1 : -1;
        write_C812(word, value, channel);
    }
}

// The start is two lines earlier when the vertical up-scaler runs. On the second output the
// correction of 2 cancels this, so the offset is -4 in both cases.
int display_vstart(const Panel& p, int y, bool vup) {
    if (!vup)
        return y + p.vst - 4;
    return y + p.vst - 6 + (p.second_output ? 2 : 0);
}

// Width that keeps the scaled line inside the output line: the excess is
// converted back to memory pixels and rounded up. Nothing to cut without a
// ratio.
bool right_edge_cut(const Panel& p, int hstart, int width, double hr, int& cut) {
    // hstart is in output pixels but width is in memory pixels, hence the multiplication by the
    // ratio before the two are added.
    const double end = static_cast<double>(hstart) + static_cast<double>(width) * hr;
    const double limit = p.hcyc - kRightMargin;
    // On a false return cut is left unset, so the caller may read it only after true.
    if (!(end > limit) || hr == 0.0)
        return false;
    // With hcyc 1000 the limit is 995. A line of 600 pixels from 100 at ratio 1.5 ends at 1000;
    // the excess 5 / 1.5 = 3.33 rounds up to 4, and the cut width 596 ends at 994.
    const double excess = static_cast<double>(to_int((end - limit) / hr + kRoundUp));
    cut = to_int(std::min(static_cast<double>(width) - excess, static_cast<double>(p.hw)));
    return true;
}

// All four enables are written each time, zeros included, so a scaler left on by an earlier window
// is switched off. At most one scaler per direction is on, and a ratio of exactly 1 leaves both
// off.
void write_enables(const Banks& banks, const Panel& p, double hr, double vr, int hup_on) {
    int hup = 0;
    int hdown = 0;
    if (hr > 1.0)
        hup = hup_on;
    else if (hr < 1.0)
        hdown = kScalerOn;
    banks.write(kHUpEnable, hup);
    banks.write(kHDownEnable, hdown);
    int vup = 0;
    int vdown = 0;
    if (vr > 1.0)
        vup = p.second_output ? kSecondOutputVUpOn : kScalerOn;
    else if (vr < 1.0)
        vdown = kScalerOn;
    banks.write(kVUpEnable, vup);
    banks.write(kVDownEnable, vdown);
}

void load_filters(const Banks& banks, double hr, double vr, bool hdown, bool vdown) {
    const int first = banks.both ? 0 : channel_index(banks.channel);
    const int last = banks.both ? 1 : first;
    // The filters of both channels are loaded through channel 0's bank.
    write_C812(kScalerFilterSet, filter_set(kHorizontalFilters, hr), 0);
    for (int ch = first; ch <= last; ++ch)
        write_C812(kScalerFilterCommand,
                   kFilterHorizontal + (hdown ? kFilterDown : 0) + ch * kFilterChannel1, 0);
    write_C812(kScalerFilterSet, filter_set(kVerticalFilters, vr), 0);
    for (int ch = first; ch <= last; ++ch)
        write_C812(kScalerFilterCommand,
                   kFilterVertical + (vdown ? kFilterDown : 0) + ch * kFilterChannel1, 0);
}

// A stored window taller than the measured picture shows only the measured
// lines, scaled as the window would be.
int display_height(int c, int f, bool vdown, bool vup, const Panel& p, int ovw) {
    const bool has_signal = g.PM_SIGMODE[c] != -1;
    int height;
    // Compares with the stored window height in g, not with the height passed to the entry point.
    // Without a signal the measured height is not used.
    if (vdown && g.PI_ACT_VW[c] < g.PM_IWIN_VW[c] && has_signal) {
        const std::int64_t q = fraction16(ovw - 1, std::int64_t{g.PM_IWIN_VW[c]} * f - 1);
        // With 480 measured lines in a 540-line window, f = 2 and ovw = 540, q is 539 x 65536 /
        // 1079 + 1 = 32738. The height is then 959 x 32738 / 65536 = 479, plus 3 = 482, instead of
        // 541.
        height = static_cast<int>((std::int64_t{g.PI_ACT_VW[c]} * f - 1) * q / 65536 + 3);
    } else if (vup && has_signal) {
        height = std::min(p.vw + 3, ovw + 3);
    } else {
        height = std::min(p.vw + 1, ovw + 1);
    }
    // Applies to both up-scaling cases: the second output ends up with ovw + 1 given a signal and
    // ovw - 1 without one, before the panel limit.
    if (vup && p.second_output)
        height -= 2;
    return height;
}

// The part of a split window that falls on one output, and the input it takes.
struct OutputPart {
    // Zero size and position stand when the window misses this output altogether.
    int w = 0, h = 0;   // size shown on the output
    int dx = 0, dy = 0; // where on the output
    int cx, cy;         // first input pixel and line
    int cw, cl;         // input pixels and lines
};

// Both outputs lie side by side on one plane, output k covering k x panel_w up to the next
// multiple. With panel_w 1920, ohst 960 and ohw 960 the window runs from 960 to 2880: output 0
// shows 960 pixels at dx 960, output 1 shows 960 pixels at dx 0.
OutputPart output_part(int k, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw, int ovst,
                       int ovw) {
    const int panel_w = g.PS_PANEL_ACT_HW;
    const int panel_h = g.PS_PANEL_ACT_VW;
    const int left = k * panel_w;
    const int right = left + panel_w;
    const std::int64_t window_end = ohst + 2 * std::int64_t{ohw};
    OutputPart part;
    // Until an overlap is found, the part takes the whole input window, which is twice ihw wide
    // because ihw is a width per output.
    part.cx = ihst;
    part.cy = ivst;
    part.cw = truncate16(2 * std::int64_t{ihw});
    part.cl = truncate16(ivw);
    if (!(ohst < right && left < window_end && ovst < panel_h && ovst + ovw > 0))
        return part;
    const int xs = truncate16(std::max(ohst, left));
    part.w = truncate16(std::min<std::int64_t>(window_end, right) - xs);
    const int ys = truncate16(std::max(0, ovst));
    part.h = truncate16(std::min(ovst + ovw, panel_h) - ys);
    // The reverse of the display ratio: input pixels per output pixel, used to carry the clipped
    // edges back to the input. Fractions are dropped.
    const auto hs = static_cast<float>(size_ratio(2 * std::int64_t{ihw}, 2 * std::int64_t{ohw}));
    const auto vs = static_cast<float>(size_ratio(ivw, ovw));
    part.cx = ihst + to_int(hs * static_cast<float>(xs - ohst));
    part.cw = truncate16(to_int(hs * static_cast<float>(part.w)));
    part.cy = ivst + to_int(vs * static_cast<float>(ys - ovst));
    part.cl = truncate16(to_int(vs * static_cast<float>(part.h)));
    part.dx = xs - left;
    part.dy = ys;
    return part;
}

// What every window variant derives from the channel and its two windows.
struct Scaling {
    int c;
    Panel p;
    int f;   // lines per frame line: 2 for an interlaced input
    int ivf; // input window height in frame lines
    bool hdown, hup, vdown, vup;
    double hr, vr;
    bool frozen;
};

Scaling scaling_of(int channel, int ihw, int ivw, int ohw, int ovw) {
    const int c = channel_index(channel);
    const int f = g.PI_SCAN_MODE[c] + 1;
    // Output heights count frame lines, so an interlaced window of 540 field lines must be
    // compared as 1080. Shown 1080 lines high it then needs no vertical scaler.
    const int ivf = ivw * f;
    // The values are matched to the fields by position, and the callers unpack them by position
    // too. Neighbours of the same type, such as hdown and hup, could be swapped without an error,
    // so all three places must change together.
    return {c,
            panel_of(channel),
            f,
            ivf,
            (ihw > ohw),
            (ihw < ohw),
            (ivf > ovw),
            (ivf < ovw),
            size_ratio(ohw, ihw),
            size_ratio(ovw, ivf),
            g.PM_FREEZE[c] != 0};
}

} // namespace

void set_display_window(int channel, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw,
                        int ovst, int ovw) {
    const auto [c, p, f, ivf, hdown, hup, vdown, vup, hr, vr, frozen] =
        scaling_of(channel, ihw, ivw, ohw, ovw);
    const Banks own{channel, false};

    own.write(kCaptureHStart, g.PI_ACT_HST[c] + g.PM_IACTHST[c] + ihst + 3);
    // The down-scaler sits before the memory, so a stored line is no longer than the output
    // window. A frozen channel captures no width.
    own.write(kCaptureWidth, frozen ? 0 : std::min(ihw, ohw));
    own.write(kCaptureVStart, g.PM_IACTVST[c] + g.PI_ACT_VST[c] + f * ivst);
    own.write(kCaptureHeight, g.PI_ACT_VW[c] + 6);

    const int hstart = p.hst + ohst;
    // This is the width read from memory, before the up-scaler: a 960-pixel input shown 1920 wide
    // stays at 960 here.
    const int width = std::min({ihw, ohw, p.hw});
    ramp(kDisplayHStart, channel, hstart);
    ramp(kDisplayWidth, channel, width);
    ramp(kDisplayVStart, channel, display_vstart(p, ovst, vup));

    own.write(kHUpRatio, hup ? scale_ratio(ihw, ohw) : 0);
    int cut;
    // A line that would run too far right is shortened in a second ramp, starting from the width
    // just reached.
    if (right_edge_cut(p, hstart, width, hr, cut))
        ramp(kDisplayWidth, channel, cut);
    own.write(kVUpRatio, vup ? scale_ratio(ivf, ovw) : 0);
    own.write(kHDownRatio, hdown ? scale_ratio(ohw, ihw) : 0);
    own.write(kVDownRatio, vdown ? scale_ratio(ovw, ivf) : 0);

    write_enables(own, p, hr, vr, kScalerOn);
    load_filters(own, hr, vr, hdown, vdown);
    ramp(kDisplayHeight, channel, display_height(c, f, vdown, vup, p, ovw));

    Sharpness_H_Compensate_Fun(channel, ihw, ivf, ohw, ovw);
    set_sharpness(channel);
}

void set_display_window_Dual_In(int channel, int ihst, int ihw, int ivst, int ivw, int ohst,
                                int ohw, int ovst, int ovw, int dual_width) {
    const auto [c, p, f, ivf, hdown, hup, vdown, vup, hr, vr, frozen] =
        scaling_of(channel, ihw, ivw, ohw, ovw);
    const Banks both{0, true};
    const int s = g.PI_ACT_HST[c] + g.PM_IACTHST[c];
    const int half_width = dual_width / 2;
    // Channel 1 captures the right half of the same line.
    auto capture_starts = [s](int left_offset) {
        // Only channel 0's start moves with the offset; channel 1's is fixed relative to the start
        // of the active line.
        write_C812(kCaptureHStart, s + left_offset + 4, 0);
        write_C812(kCaptureHStart, s + 8, 1);
    };

    capture_starts(ihst);
    both.write(kCaptureWidth, frozen ? 0 : hdown ? ohw : ihw / 2);
    const int vstart = g.PI_ACT_VST[c] + g.PM_IACTVST[c] + 1 + f * ivst;
    both.write(kCaptureVStart, vstart);
    both.write(kCaptureHeight, g.PI_ACT_VW[c] + 13);

    const int hstart = p.hst + ohst;
    const int width = std::min(hdown ? ohw : ihw, p.hw);
    // For channel 0, bank 1 is given no width, so bank 0 alone shows the picture.
    const int second_width = channel == 1 ? width : 0;
    both.write(kDisplayHStart, hstart);
    write_C812(kDisplayWidth, width, 0);
    write_C812(kDisplayWidth, second_width, 1);
    both.write(kDisplayVStart, display_vstart(p, ovst, vup));

    // The down-scaling case replaces the height margin of 13 lines with 6. The copy c = c is there
    // because a lambda could not capture a structured binding by name before C++20.
    auto vertical_down = [&, c = c] {
        both.write(kCaptureVStart, vstart);
        both.write(kCaptureHeight, g.PI_ACT_VW[c] + 6);
    };
    if (hdown) {
        // The horizontal crop moves from capture to reading: capture restarts at offset 0 and ihst
        // goes to the read buffers instead. Memory holds reduced pixels here, so the offset is
        // converted by ohw and ihw first.
        capture_starts(0);
        set_joined_read_buffers(channel, product_quotient(ihst, ohw, ihw));
        const int h = product_quotient(ohw, dual_width, ihw) / 2;
        both.write(kCaptureWidth, frozen ? 0 : h);
        set_joined_write_buffers(1, frozen ? 0 : h);
        if (vdown)
            vertical_down();
    } else {
        if (vdown)
            vertical_down();
        if (hup)
            both.write(kDisplayHStart, hstart);
        capture_starts(0);
        set_joined_read_buffers(channel, ihst);
        // Without reduction each bank stores half of the full line at input size, whatever the
        // window's own width.
        both.write(kCaptureWidth, frozen ? 0 : half_width);
        set_joined_write_buffers(1, half_width);
    }
    if (vup) {
        both.write(kDisplayVStart, display_vstart(p, ovst, vup));
        both.write(kCaptureHeight, g.PI_ACT_VW[c] + 13);
    }

    both.write(kHUpRatio, hup ? scale_ratio(ihw, ohw) : 0);
    int cut;
    if (right_edge_cut(p, hstart, second_width, hr, cut))
        both.write(kDisplayWidth, cut);
    both.write(kVUpRatio, vup ? scale_ratio(ivf, ovw) : 0);
    both.write(kHDownRatio, hdown ? scale_ratio(ohw, ihw) : 0);
    both.write(kVDownRatio, vdown ? scale_ratio(ovw, ivf) : 0);

    write_enables(both, p, hr, vr, kJoinedUpScalerOn);
    load_filters(both, hr, vr, hdown, vdown);
    both.write(kDisplayHeight, display_height(c, f, vdown, vup, p, ovw));

    Sharpness_H_Compensate_Fun(channel, ihw, ivf, ohw, ovw);
    set_sharpness(channel);
}

void set_display_window_Dual_In_Dual_Out(int channel, int ihst, int ihw, int ivst, int ivw,
                                         int ohst, int ohw, int ovst, int ovw, int dual_width) {
    const int c = channel_index(channel);
    const Panel p = panel_of(channel);
    const int f = g.PI_SCAN_MODE[c] + 1;
    // Field heights on both sides.
    const bool hdown = ihw > ohw;
    const bool hup = ihw < ohw;
    const bool vdown = ivw > ovw;
    const bool vup = ivw < ovw;
    const bool frozen = g.PM_FREEZE[c] != 0;
    const int s = g.PI_ACT_HST[c] + g.PM_IACTHST[c];
    const int half_width = dual_width / 2;

    // Input settings and panel come from channel on both passes; only the bank and the window part
    // change with k. Later writes in a pass replace earlier ones to the same register, so the
    // order of the blocks matters.
    for (int k = 0; k < 2; ++k) {
        const Banks bank{k, false};
        OutputPart part = output_part(k, ihst, ihw, ivst, ivw, ohst, ohw, ovst, ovw);
        const int vstart = g.PM_IACTVST[c] + g.PI_ACT_VST[c] + f * part.cy;

        bank.write(kCaptureHStart, k == 0 ? s + 4 + part.cx : s + 8);
        bank.write(kCaptureWidth, frozen ? 0 : hdown ? part.w : hup ? ihw : part.cw);
        bank.write(kCaptureVStart, vstart);
        bank.write(kCaptureHeight, g.PI_ACT_VW[c] + 13);

        bank.write(kDisplayHStart, p.hst + part.dx);
        bank.write(kDisplayWidth, std::min(hdown ? part.w : part.cw, p.hw));
        bank.write(kDisplayVStart, display_vstart(p, part.dy, vup));

        // Channel 1's half follows channel 0's in the shared lines.
        const int second_half_shift = k == 1 ? 4 : 0;
        if (!hdown) {
            Reset_Dual_Mode_Dual_In_Memory_CH(channel, k, dual_width);
        } else {
            bank.write(kCaptureWidth, frozen ? 0 : ohw);
            bank.write(kDisplayHStart, p.hst + part.dx - second_half_shift);
            // Both widths are per output, so their ratio equals that of the whole window and holds
            // for either bank.
            bank.write(kHDownRatio, scale_ratio(ohw, ihw));
            Reset_Dual_Mode_Dual_In_Memory_CH(channel, 0, dual_width);
            set_joined_buffers(1, g.PS_PANEL_ACT_HW - 3, ohw);
        }
        if (vdown) {
            bank.write(kCaptureVStart, vstart);
            bank.write(kCaptureHeight, g.PI_ACT_VW[c] + 6);
            bank.write(kVDownRatio, scale_ratio(ovw, ivw));
        }
        if (hup) {
            bank.write(kDisplayHStart, p.hst + part.dx - 6);
            // Reading starts 4 pixels before the part and the line is 4 pixels longer, so it still
            // ends at input pixel cx + cw unless the panel width limits it.
            bank.write(kDisplayWidth, std::min(part.cw + 4, p.hw));
            write_C812(kCaptureHStart, s + 4, 0);
            write_C812(kCaptureHStart, s + 8, 1);
            bank.write(kCaptureWidth, frozen ? 0 : half_width);
            set_joined_read_buffers(k, part.cx - 4);
        }
        if (vup) {
            bank.write(kDisplayVStart, display_vstart(p, part.dy, vup));
            bank.write(kCaptureHeight, g.PI_ACT_VW[c] + 13);
        }

        if (hup) {
            bank.write(kHUpRatio, scale_ratio(part.cw, part.w));
        } else if (hdown) {
            bank.write(kHUpRatio, 0);
        } else {
            bank.write(kDisplayHStart, p.hst + part.dx - second_half_shift);
            bank.write(kCaptureWidth, frozen ? 0 : half_width);
            // Stored back into part because the ratio, filter choice and sharpness call below use
            // the limited width as well.
            part.w = std::min(part.w, p.hw);
            bank.write(kDisplayWidth, k == 0 ? part.w + 4 : part.w);
            set_joined_read_buffers(1, part.cx - 4);
            bank.write(kHUpRatio, 0);
        }
        // part.cl counts field lines; the ratio needs frame lines to match the output height.
        const int lines = f * part.cl;
        bank.write(kVUpRatio, vup ? scale_ratio(lines, part.h) : 0);

        const double hr = size_ratio(part.w, part.cw);
        const double vr = size_ratio(part.h, lines);
        write_enables(bank, p, hr, vr, kJoinedUpScalerOn);
        load_filters(Banks{0, true}, hr, vr, hdown, vdown);
        bank.write(kDisplayHeight, display_height(c, f, vdown, vup, p, part.h));

        Sharpness_H_Compensate_Fun(k, part.cw, lines, part.w, part.h);
        set_sharpness(k);
    }
}

} // namespace c812
