#include "input/input_measure.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "input/input_check.h"

#include <algorithm>

namespace c812 {
namespace {

constexpr int kMasterClockMode = 0x8000;

constexpr int kSyncInvert = 0x18;
constexpr int kSettleUs = 100000;
// The active-area measurement normally ends within a frame or two.
constexpr int kActiveAreaPolls = 1000;
constexpr int kActiveAreaPollUs = 100;
constexpr int kRegisterSizeMax = 0xFFFF;

// Polarity class by sync level code; odd classes get the inversion.
constexpr int kPolarityClass[16] = {-1, -1, -1, 1, -1, 2, -1, 2, -1, -1, 2, -1, 0, 3, 3, -1};

} // namespace

void adjust_genlock_sync(int channel) {
    if (g.PM_GENLOCK_ON_OFF == 0 || g.GENLOCK_Type != 1)
        return;
    if (g.PI_SCAN_MODE[channel_index(channel)] != 0) {
        modify_C812(kInputSyncControl, 1, 0xFC, 0);
        modify_C812(kInputSyncControl, 1, ~0, 2);
    } else {
        modify_C812(kInputSyncControl, 1, ~0, 3);
    }
}

int get_HVtotal(int channel) {
    write_C812(kInputSyncSelect, 0x8000, channel);
    write_C812(kInputSyncControl, 0, channel);
    g.os.clock->sleep_us(kSettleUs);
    int code = 0;
    // The measurements of bank 0x1A are channel 0's for any other channel.
    const int m = channel == 1 ? 1 : 0;
    if (channel == 0 || channel == 1) {
        int level_a = kSyncLevelA[m];
        int level_b = kSyncLevelB[m];
        int a1 = read_C812(level_a, 0);
        int b1 = read_C812(level_b, 0);
        write_C812(kInputSyncControl, kSyncInvert, channel);
        g.os.clock->sleep_us(kSettleUs);
        int a2 = read_C812(level_a, 0);
        int b2 = read_C812(level_b, 0);
        code = 8 * (a1 > 2) + 4 * (b1 > 2) + 2 * (a2 > 2) + (b2 > 2);
    } else {
        write_C812(kInputSyncControl, kSyncInvert, channel);
        g.os.clock->sleep_us(kSettleUs);
    }
    int polarity_class = further_input_selected(channel) ? 2 : kPolarityClass[code];
    int c = channel_index(channel);
    if (polarity_class % 2 != 0) {
        g.PI_SYNC_POL[c] = 1;
        write_C812(kInputSyncControl, kSyncInvert, channel);
    } else {
        g.PI_SYNC_POL[c] = 0;
        write_C812(kInputSyncControl, 0, channel);
    }
    Reset_Input_Pol(channel);
    g.os.clock->sleep_us(kSettleUs);
    adjust_genlock_sync(channel);

    write_C812(kUpdateControl, kMasterClockMode, 0);
    int lines = read_C812(kMeasuredLines[m], 0);
    int line_period = read_C812(kMeasuredLinePeriod[m], 0);
    write_C812(kUpdateControl, 0, 0);
    if (channel != 0 && channel != 1) {
        line_period = 0;
        lines = 0;
    }
    if (further_input_selected(channel) && !further_input_present()) {
        g.PI_HTOTAL[c] = 0x4000;
        g.PI_VTOTAL[c] = 0x3FFF;
    } else {
        g.PI_HTOTAL[c] = line_period + 1;
        g.PI_VTOTAL[c] = lines;
    }
    return polarity_class;
}

ActiveStart measure_active_start(int channel) {
    write_C812(kActiveAreaStart, 0x81, channel);
    write_C812(kActiveAreaStart, 0xA1, channel);
    // On expiry the results are read as they stand.
    poll_C812(kActiveAreaStart, channel, 0x20, 0, kActiveAreaPolls, kActiveAreaPollUs);
    const int m = channel == 1 ? 1 : 0;
    poll_C812(kActiveMeasureState[m], 0, 0xFF, 2, kActiveAreaPolls, kActiveAreaPollUs);
    ActiveStart start{read_C812(kMeasuredHStart[m], 0), read_C812(kMeasuredVStart[m], 0)};
    read_C812(kMeasuredHEnd[m], 0);
    read_C812(kMeasuredVEnd[m], 0);
    return start;
}

int reset_input(int channel, int act_hw, int act_vw, int scan_mode, int color_spec, int vtotal,
                int htotal, int iformat, int sf24, int asp) {
    int c = channel_index(channel);
    g.PI_SF24[c] = g.PI_ACT_HST[c] = g.PI_ACT_VST[c] = g.PI_ACT_HW[c] = g.PI_ACT_VW[c] = 0;
    g.PI_IFORMAT[c] = g.PI_ASP[c] = g.PI_SCAN_MODE[c] = g.PI_COLOR_SPEC[c] = 0;

    write_C812(kInputFormat, 0, channel);
    write_C812(kActiveAreaSetup, 4, channel);
    auto [hs, vs] = measure_active_start(channel);

    // Ports 1 and 2 take one line of offset; every other selection four.
    int selection = selected_input(channel);
    int k = selection == 0 || selection == 1 ? 1 : 4;
    g.PI_ACT_VST[c] = vs + k;
    g.PI_ACT_HST[c] = hs + 12;
    g.PI_ACT_VW[c] = act_vw;
    g.PI_ACT_HW[c] = act_hw;
    g.PI_COLOR_SPEC[c] = color_spec;
    g.PI_VTOTAL[c] = vtotal;
    g.PI_HTOTAL[c] = htotal;
    g.PI_IFORMAT[c] = iformat;
    g.PI_SF24[c] = sf24;
    g.PI_ASP[c] = asp;
    g.PI_SCAN_MODE[c] = scan_mode;

    g.PI_FV[c] = measure_field_rate(channel, g.PI_RGFH[c], g.PI_RGFV[c]);

    if (g.PM_FLIP_90DEGREE[c] > 0)
        g.PI_SCAN_MODE[c] = 0;
    int s = g.PI_SCAN_MODE[c];
    g.PM_IPEN[c] = s != 0 ? 1 : 0;
    g.PM_22PDSQTH[c] = k;
    g.PM_23PDSQTH[c] = 1;
    g.PM_MVFLT[c] = 3;
    g.PM_DIAG[c] = 3;
    g.PM_IP_DELAY[c] = 1;
    g.PM_TNR[c] = k == 4 ? 3 : (s == 1 ? 2 : 0);
    g.PM_24SF[c] = 0;
    return s;
}

int get_input(int channel) {
    note_further_input(channel);
    get_HVtotal(channel);
    int id = GetInputFormat_ID(channel);
    int c = channel_index(channel);
    if (id == -1) {
        modify_C812(kInputSyncControl, channel, ~0, 1);
        g.PI_SCAN_MODE[c] = 0;
        return -1;
    }
    Imode_Record& r = g.imode[id];
    g.InputFormat_Changed[c] = 1;
    // The table is a file from outside: any scan mode but 0 is interlaced,
    // so the channel never sees a lines-per-frame factor other than 1 or 2.
    const int scan_mode = r.SCAN_MODE != 0 ? 1 : 0;
    g.SCAN_MODE_Backup[c] = scan_mode;
    r.IFORMAT = 1;
    // Likewise the active size is taken into the range of the chip's 16-bit
    // size registers, so the window arithmetic never sees more.
    auto fit = [](int size) { return std::clamp(size, 0, kRegisterSizeMax); };
    reset_input(channel, fit(r.ACT_HW), fit(r.ACT_VW), scan_mode, r.COLOR_SPEC,
                static_cast<int>(r.VTOTAL), r.HTOTAL, 1, r.SF24, r.ASP);
    return id;
}

void Reset_Input_Pol(int channel) {
    int c = channel_index(channel);
    if (g.PM_NO_SIGNAL_BLACK[c] != 0)
        return;
    auto apply = [](int ch) {
        if (g.PI_SYNC_HV_POL[ch] != 0)
            modify_C812(kInputSyncControl, ch, 0xE7, 0);
        else
            modify_C812(kInputSyncControl, ch, ~0, kSyncInvert);
    };
    if (g.PM_DUAL_INPUT != 0) {
        if (g.PM_SPLIT_OUTPUT == 0) {
            apply(0);
            apply(1);
        }
        return;
    }
    apply(c);
}

} // namespace c812
