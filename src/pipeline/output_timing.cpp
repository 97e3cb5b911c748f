#include "pipeline/output_timing.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "core/system_param.h"
#include "pipeline/output_sync.h"

#include <array>
#include <initializer_list>

namespace c812 {
namespace {

constexpr int kInterlacedBits = 0x09;
constexpr int kOutputRunning = 0xF3;
constexpr int kPllSettleUs = 10000;

struct TimingRegister {
    int word;
    int value;
};

std::array<TimingRegister, 8> timing_registers(const OutputTimingView& r) {
    int interlace_lead = r.scanmode == 1 ? 7 : 5;
    return {{{kOutputHTotal, r.hs_cycl - 2},
             {kOutputVTotal, r.vs_cycl - 2},
             {kOutputHSync, (r.hs_w / 2 - 1) | (r.hs_pol == 0 ? 0x80 : 0)},
             {kOutputVSync, (r.vs_w - 1) | (r.vs_pol == 0 ? 0x10 : 0)},
             {kOutputActiveHStart, r.act_hst},
             {kOutputActiveHEnd, r.act_hst + r.act_hw},
             {kOutputActiveVStart, r.act_vst - interlace_lead},
             {kOutputActiveVEnd, r.act_vst + r.act_vw - 5}}};
}

// Output 2 keeps its own timing in dual-output mode when it differs from
// output 1 in size or rate, or when genlock drives it.
bool outputs_differ() {
    return g.PS_PANEL_ACT_HW != g.P2_PANEL_ACT_HW || g.PS_PANEL_ACT_VW != g.P2_PANEL_ACT_VW ||
           g.V_Rate_Buffer[0] != g.V_Rate_Buffer[1] || g.PM_GENLOCK_ON_OFF != 0;
}

// Touches bits 0 and 3 and keeps the other low bits: 0xFB becomes 0xF2 for a progressive output.
int with_scan_mode(int value, int scanmode) {
    return scanmode == 1 ? value | kInterlacedBits : value & ~kInterlacedBits & 0xFF;
}

// The output's start-up control steps through its three states.
void start_output(int first_state, int channel) {
    // From 0xC0 the steps are 0xC0, 0xC1, 0xC3; from 0xF0 they end at 0xF3, the running value.
    // Each step waits 10 ms, 30 ms in all.
    for (int state : {first_state, first_state | 0x01, first_state | 0x03}) {
        write_C812(kOutputStartUp, state, channel);
        g.os.clock->sleep_us(kPllSettleUs);
    }
}

// Bank 0x01 register 0x08 of a channel's copy: sync polarity, freeze and, for
// the channel 1 copy, whether output 2 follows output 1.
int output_control_word(int channel) {
    int c = channel_index(channel);
    int word = 0x21;
    if (g.PS_PANEL_ACT_POL == 0)
        word += 0x80;
    if (g.PM_FREEZE[c] != 1)
        word += 0x300;
    if (channel != 1)
        return word;
    if (g.PM_SPLIT_OUTPUT != 0)
        return word + 0x1800;
    if (g.PM_DISPLAY_MODE == kDualOutputMode && outputs_differ())
        return word;
    return word + 0x1000;
}

} // namespace

void set_output() {
    int mode = g.PM_DISPLAY_MODE;
    for (const TimingRegister& t : timing_registers(output_timing_view(g, 0))) {
        write_C812(t.word, t.value, 0);
        if (mode == 0)
            write_C812(t.word, 0, 1);
        else if (mode != 5)
            write_C812(t.word, t.value, 1);
    }
    write_C812(kOutputControl, output_control_word(0), 0);
    write_C812(kOutputControl, output_control_word(1), 1);
    if (g.PM_GENLOCK_ON_OFF == 0) {
        write_C812(kOutputSyncMode, 2, 0);
        if (mode != 5)
            write_C812(kOutputSyncMode, mode == 0 ? 2 : 0x0A, 1);
    }
    Set_CHA_CHB_Sync();
    write_C812(kOutputStartUp, kOutputRunning, 0);
    write_C812(kOutputStartUp, mode > 3 ? kOutputRunning : 0, 1);
}

void set_output_p2() {
    if (g.P2_PANEL_ACT_HW != 0) {
        for (const TimingRegister& t : timing_registers(output_timing_view(g, 1)))
            write_C812(t.word, t.value, 1);
    }
    write_C812(kOutputControl, output_control_word(1), 1);
}

// These are raw codes, not divisors: frame_delay.cpp counts the reference code plus one and maps
// divider codes 0, 1, 2 to 2, 4, 8. The load write comes after all three.
void load_output1_pll() {
    write_C812(kOutput1PllRef, g.PS_REG_POREFDIV, 0);
    write_C812(kOutput1PllFeedback, g.PS_REG_POFBDIV, 0);
    write_C812(kOutput1PllDivider, g.PS_REG_POODIV, 0);
    write_C812(kOutput1PllLoad, 1, 0);
}

void set_clock() {
    print_line("Set clock.\r");
    load_output1_pll();
    g.os.clock->sleep_us(kPllSettleUs);
    write_C812(kInputPllRef, g.PS_REG_IPREFDIV, 0);
    write_C812(kInputPllFeedback, g.PS_REG_IPFBDIV, 0);
    write_C812(kOutputScanMode, with_scan_mode(read_C812(kOutputScanMode, 0), g.PS_PANEL_SCANMODE),
               0);
    start_output(0xC0, 0);
    print_line("Set clock over.\r");
}

void set_clock_p2() {
    if (g.PM_DISPLAY_MODE != kDualOutputMode) {
        write_C812(kOutput2PllControl, 0, 0);
        write_C812(kClockRouting, 4, 0);
        write_C812(kOutputScanMode, 0, 1);
        return;
    }
    write_C812(kOutput2PllControl, 2, 0);
    write_C812(kClockRouting, g.PM_DUAL_INPUT != 0 ? 0x45 : 0x4D, 0);
    write_C812(kOutput2PllRef, g.P2_REG_POREFDIV, 0);
    write_C812(kOutput2PllFeedback, g.P2_REG_POFBDIV, 0);
    write_C812(kOutput2PllDivider, g.P2_REG_POODIV, 0);
    write_C812(kOutput2PllControl, 0x21, 0);
    g.os.clock->sleep_us(kPllSettleUs);
    write_C812(kOutputScanMode, with_scan_mode(read_C812(kOutputScanMode, 0), g.P2_PANEL_SCANMODE),
               1);
    start_output(0xF0, 1);
}

} // namespace c812
