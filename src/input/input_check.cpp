#include "input/input_check.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/output_frame_wait.h"
#include "input/input_routing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace c812 {
namespace {

constexpr int kMasterClockMode = 0x8000;
// A further input the channel's front end does not take (no status reads -2).
constexpr int kNotRouted = -2;

constexpr int kRateSamples = 5;
// Measured rates this close to 59.94 Hz are taken as exactly 59.94 Hz.
constexpr int kNtscRateLow = 5991;
constexpr int kNtscRateSpan = 6;
constexpr int kNtscRate = 5994;

// 1 kHz: far above any video field rate.
constexpr double kMaxFieldRate = 100000.0;

constexpr int kHTotalJitter = 20;
constexpr int kVTotalJitter = 5;
constexpr int kRateJitter = 500;

int pixels_register(int channel) {
    return kMeasuredLinePeriod[channel == 1 ? 1 : 0];
}
int lines_register(int channel) {
    return kMeasuredLines[channel == 1 ? 1 : 0];
}

bool table_row(int id) {
    return id >= 0 && id < kModeTableRows;
}

// A 1000/1001 pair of rates (60.00 and 59.94 Hz) is the same signal.
bool rate_variants(int fn, int fo) {
    // 6000 / 1.001 is 5994.005, cut to 5994, so 6000 and 5994 pair up in either order. Two equal
    // non-zero rates are not a pair.
    return fo == static_cast<int>(fn / 1.001) || fn == static_cast<int>(fo / 1.001);
}

// A table row may hold any int, so the difference is taken in 64 bits.
std::int64_t distance(int a, int b) {
    return std::abs(static_cast<std::int64_t>(a) - b);
}

} // namespace

int field_rate_from_counts(int line_period, int lines) {
    if (line_period < 0 || lines <= 0)
        return 0;
    // If PS_MCLKO were 135000000, a line_period of 999 and 1125 lines would give 13500000 * 0.5 /
    // 1125 = 6000. Multiplying by 100.0 keeps the product in a double, as it would overflow an
    // int.
    double rate = (g.PS_MCLKO * 100.0 / (line_period + 1)) * 0.5 / lines;
    // Counts no video signal produces give no rate rather than an overflow.
    if (!(rate >= 0.0 && rate <= kMaxFieldRate))
        return 0;
    return static_cast<int>(rate);
}

int measure_field_rate(int channel, int& line_period, int& lines) {
    int old = read_C812(kRateMeasureControl, channel);
    write_C812(kRateMeasureControl, old & 0x7F, channel);
    for (int i = 0; i < 3; ++i)
        wait1_povs();
    // In this mode the register that otherwise gives pixels per line gives the line period in
    // PS_MCLKO cycles. The mode must be left again, or GetInputFormat_ID would take periods for
    // pixel totals.
    write_C812(kUpdateControl, kMasterClockMode, 0);
    line_period = read_C812(pixels_register(channel), 0);
    lines = read_C812(lines_register(channel), 0);
    write_C812(kUpdateControl, 0, 0);
    write_C812(kRateMeasureControl, old, channel);
    return field_rate_from_counts(line_period, lines);
}

int GetVFreqC812(int channel) {
    int line_period = 0;
    int lines = 0;
    return measure_field_rate(channel, line_period, lines);
}

int match_mode_row(int htotal, int lines, int fv) {
    for (int id = 0; id < g.imode_p; ++id) {
        const Imode_Record& r = g.imode[id];
        // The first row that fits wins, so row order matters where tolerances overlap. The
        // comparisons are strict: a tolerance of 0 matches nothing, not even an exact value.
        if (static_cast<double>(r.VTOTAL_TOL) > std::fabs(r.VTOTAL - static_cast<double>(lines)) &&
            distance(r.HTOTAL, htotal) < r.HTOTAL_TOL && distance(r.FV, fv) < r.FV_TOL)
            return id;
    }
    return -1;
}

int GetInputFormat_ID(int channel) {
    int ht = read_C812(pixels_register(channel), 0);
    int vt = read_C812(lines_register(channel), 0);
    // Each input carries half of the line, while the table is matched on the full total.
    if (g.PM_DUAL_INPUT != 0)
        ht *= 2;
    // Each sample is at most a few hundred thousand, so the sum cannot overflow.
    int sum = 0;
    for (int i = 0; i < kRateSamples; ++i)
        sum += GetVFreqC812(channel);
    // An average from 5991 to 5997 becomes 5994, while 5998 stays as it is.
    int fv = sum / kRateSamples;
    if (fv - kNtscRateLow >= 0 && fv - kNtscRateLow <= kNtscRateSpan)
        fv = kNtscRate;
    int index = channel_index(channel);
    if (g.PM_DUAL_INPUT != 0) {
        g.InputFormat_FV[0] = g.InputFormat_FV[1] = fv;
        g.PI_FV[0] = g.PI_FV[1] = fv;
    } else {
        g.InputFormat_FV[index] = g.PI_FV[index] = fv;
    }
    int id = match_mode_row(ht, vt, fv);
    g.HTotal_Buf[index] = ht;
    g.VFreq[index] = fv;
    g.VTotal_Buf[index] = vt;
    return id;
}

namespace {

// What the channel can see of the further input it selects: its status
// while its front end takes that input, else kNotRouted (the other channel
// holds the one further-input path, or the build that routes it is to come).
int further_status_of(int channel) {
    const bool routed = routed_input(channel) == selected_input(channel_index(channel));
    return routed ? further_input_status() : kNotRouted;
}

} // namespace

int check_input(int channel) {
    int c = channel_index(channel);
    if (g.PM_FREEZE[c] != 0)
        return 0;
    if (further_input_selected(c)) {
        int status = further_status_of(channel);
        // Nothing to show and nothing shown.
        if (status == -1 && g.PM_SIGMODE[c] == -1)
            return 0;
        // The signal ID is a measured row, never the status: compare the status
        // with what it read when the channel was last identified.
        bool same = g.further_identified[c] == selected_input(c) && g.further_status[c] == status;
        return same ? 0 : 1;
    }
    int id = GetInputFormat_ID(c);
    int old = g.PM_SIGMODE[c];
    int result;
    if (id != old) {
        if (!table_row(id) || !table_row(old))
            result = 1;
        else
            result = rate_variants(g.imode[id].FV, g.imode[old].FV) ? 0 : 1;
    } else if (std::abs(g.HTotal_Buf[c] - g.HTotal_Buf_Backup[c]) > kHTotalJitter ||
               std::abs(g.VTotal_Buf[c] - g.VTotal_Buf_Backup[c]) > kVTotalJitter ||
               std::abs(g.VFreq[c] - g.VFreq_Backup[c]) > kRateJitter) {
        result = 1;
    } else {
        result = 0;
    }
    g.VFreq_Backup[c] = g.VFreq[c];
    g.HTotal_Buf_Backup[c] = g.HTotal_Buf[c];
    g.VTotal_Buf_Backup[c] = g.VTotal_Buf[c];
    return result;
}

bool further_input_selected(int channel) {
    int selection = selected_input(channel);
    return selection == 2 || selection == 3;
}

bool further_input_present() {
    return (read_C812(kFurtherInputStatus, 0) & 0x02) != 0;
}

int further_input_status() {
    if (!further_input_present())
        return -1;
    return (read_C812(kFurtherInputFormat, 0) & 0x01) ? 2 : 0;
}

int check_input_on_change(int channel) {
    int c = channel_index(channel);
    // The status tells only presence and family: a change the chip saw on
    // the front end of a further input is taken as one, without reading it.
    if (further_input_selected(c) && g.PM_FREEZE[c] == 0)
        return 1;
    return check_input(channel);
}

void note_further_input(int channel) {
    int c = channel_index(channel);
    bool further = further_input_selected(c);
    g.further_identified[c] = further ? selected_input(c) : -1;
    g.further_status[c] = further ? further_status_of(channel) : -1;
}

void Video_Input_Variable_Init() {
    g.HDMI_IN_1_Htotal_Buffer = g.HDMI_IN_2_Htotal_Buffer = 0;
    g.HDMI_IN_1_Change = g.HDMI_IN_2_Change = 1;
}

} // namespace c812
