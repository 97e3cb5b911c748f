#include "control/output_format.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "core/system_param.h"
#include "core/timer.h"
#include "devices/clock_synthesizer.h"
#include "devices/genlock.h"
#include "devices/lvds.h"
#include "pipeline/output_sync.h"
#include "pipeline/output_timing.h"
#include "pipeline/picture_builder.h"
#include "pipeline/window_geometry.h"

#include <climits>
#include <cstdint>

namespace c812 {
namespace {

constexpr int kWideFlag = 0x80;
constexpr int kRestartBegin = 0xF2;
constexpr int kRestartEnd = 0xF3;
constexpr std::int64_t kRestartWaitUs = 100000;
constexpr std::int64_t kPulseWaitUs = 500000;
constexpr int kPulseBit = 0x40;
constexpr int kGenlockBits = 0x1800;
constexpr int kIndependentOutputs = 0x08;
constexpr int kLvdsInterlaced = 0, kLvdsProgressive = 2;

int output_index(int o) {
    return o == 0 ? 0 : 1;
}

// A clock in hertz as an int; what does not fit (or is not a number) is 0,
// which the synthesizer refuses.
int hertz(double hz) {
    // The range test has to come before the cast, since converting an out-of-range double to int
    // is undefined; a NaN fails both comparisons.
    return hz >= 0.0 && hz <= static_cast<double>(INT_MAX) ? static_cast<int>(hz) : 0;
}

int wide_flag(int active_width) {
    return active_width > kWideOutputWidth ? kWideFlag : 0;
}

void restart_output(int channel, int begin, int end) {
    write_C812(kOutputStartUp, begin, channel);
    wait_full_us(kRestartWaitUs);
    write_C812(kOutputStartUp, end, channel);
}

void genlock_outputs() {
    modify_C812(kClockRouting, 0, ~kIndependentOutputs & 0xFF, 0);
    modify_C812(kOutputControl, 1, ~0, kGenlockBits);
}

// Output 1's PLL codes loaded as one update.
void load_output1_pll_grouped(int feedback) {
    // load_output1_pll takes no arguments, so the codes have to be in g before the group is
    // opened.
    g.PS_REG_POFBDIV = feedback;
    g.PS_REG_POREFDIV = 0;
    g.PS_REG_POODIV = 1;
    write_C812(kUpdateControl, kUpdateGroupBegin, 0);
    load_output1_pll();
    write_C812(kUpdateControl, kUpdateGroupEnd, 0);
}

} // namespace

// Below the limit the feedback code is forced to 4. From the limit up the clock is halved and the
// code stays as the caller set it, so callers must store theirs before this call.
int output1_synthesizer_clock(int pclk) {
    if (pclk < kHalvedClockHz) {
        g.PS_REG_POFBDIV = 4;
        return pclk;
    }
    return pclk >> 1;
}

// Unlike output 1, this sets all three divider codes itself, and POODIV tells the full clock (1)
// from the halved one (0).
int output2_synthesizer_clock(int pclk) {
    g.P2_REG_POFBDIV = 7;
    g.P2_REG_POODIV = 0;
    g.P2_REG_POREFDIV = 0;
    if (pclk < kHalvedClockHz) {
        g.P2_REG_POODIV = 1;
        return pclk;
    }
    return pclk >> 1;
}

int Set_Output_Format(int o, int row) {
    const int k = output_index(o);
    const Imode_Record* r = row >= 0 && row < kModeTableRows ? &g.imode[row] : nullptr;
    const bool interlaced = r != nullptr && r->SCAN_MODE == 1;
    const double lines = r == nullptr ? 0.0 : interlaced ? 2.0 * r->VTOTAL : r->VTOTAL;
    if (!(lines >= 1.0 && lines <= static_cast<double>(INT_MAX))) {
        // A refused row leaves the output as it runs.
        print_line("no format param");
        return 0;
    }
    (k == 0 ? g.PM_1ST_OUTPUT : g.PM_2ND_OUTPUT) = row;
    g.V_Rate_Buffer[k] = static_cast<float>(r->FV / 100);
    OutputTimingView t = output_timing_view(g, k);
    t.scanmode = r->SCAN_MODE;
    t.act_vw = interlaced ? (r->ACT_VW - 1) * 2 : r->ACT_VW;
    t.vs_cycl = static_cast<int>(lines);
    const int pclk = hertz((interlaced ? 2.0 : 1.0) * r->PCLK * 1000000.0);
    t.act_vst = r->ACT_VST;
    t.hs_pol = r->HS_POL == 0 ? 1 : 0;
    t.hs_w = r->HS_W;
    t.hs_cycl = r->HTOTAL;
    t.vs_pol = r->VS_POL == 0 ? 1 : 0;
    t.vs_w = r->VS_W;
    t.act_hst = r->ACT_HST;
    t.act_hw = r->ACT_HW;
    t.act_pol = 1;

    if (k == 0) {
        g.PS_REG_POREFDIV = 0;
        g.PS_REG_POODIV = 1;
        g.PS_REG_POFBDIV = g.PM_GENLOCK_ON_OFF == 1 && !interlaced ? 4 : 8;
        g.PS_REG_IPREFDIV = 1;
        g.PS_REG_IPFBDIV = 17;
        SetClockICS307M(0, output1_synthesizer_clock(pclk));
        Set_Output_CH1_Format_Func();
    } else {
        SetClockICS307M(1, output2_synthesizer_clock(pclk));
        Set_Output_CH2_Format_Func();
    }
    Set_CHA_CHB_Sync();
    if (g.PM_GENLOCK_ON_OFF != 0)
        genlock_outputs();
    return 1;
}

void Set_Custom_Output_Timing_H_Total(int o, int v) {
    output_timing_view(g, o).hs_cycl = v;
}

void Set_Custom_Output_Timing_H_Active(int o, int v) {
    output_timing_view(g, o).act_hw = v;
}

void Set_Custom_Output_Timing_H_Back_Porch(int o, int v) {
    OutputTimingView t = output_timing_view(g, o);
    g.H_Back_Porch_Buffer[output_index(o)] = v;
    t.act_hst = v + t.hs_w;
}

void Set_Custom_Output_Timing_H_Sync(int o, int v) {
    output_timing_view(g, o).hs_w = v;
}

// The value is ignored, because the clock is worked out from the totals and the vertical rate; the
// function still fills its slot in kCustomTimingSetters.
void Set_Custom_Output_Timing_H_Rate(int, int) {}

void Set_Custom_Output_Timing_H_Polarity(int o, int v) {
    output_timing_view(g, o).hs_pol = v != 0 ? 0 : 1;
}

void Set_Custom_Output_Timing_V_Total(int o, int v) {
    output_timing_view(g, o).vs_cycl = v;
}

void Set_Custom_Output_Timing_V_Active(int o, int v) {
    output_timing_view(g, o).act_vw = v;
}

void Set_Custom_Output_Timing_V_Back_Porch(int o, int v) {
    OutputTimingView t = output_timing_view(g, o);
    g.V_Back_Porch_Buffer[output_index(o)] = v;
    t.act_vst = v + t.vs_w;
}

void Set_Custom_Output_Timing_V_Sync(int o, int v) {
    output_timing_view(g, o).vs_w = v;
}

void Set_Custom_Output_Timing_V_Rate(int o, int v) {
    // Given in hundredths of a hertz: 5994 becomes 59.94.
    g.V_Rate_Buffer[output_index(o)] = static_cast<float>(v) / 100.0f;
}

void Set_Custom_Output_Timing_V_Polarity(int o, int v) {
    output_timing_view(g, o).vs_pol = v != 0 ? 0 : 1;
}

void Set_Custom_Output_Timing_Interlaced(int o, int v) {
    output_timing_view(g, o).scanmode = v;
}

void Set_Custom_Output_Timing_H_Start(int o, int v) {
    output_timing_view(g, o).act_hst = v;
}

void Set_Custom_Output_Timing_V_Start(int o, int v) {
    output_timing_view(g, o).act_vst = v;
}

void Set_Custom_Output_Timing_Set_All(int o, int id) {
    const int k = output_index(o);
    OutputTimingView t = output_timing_view(g, k);
    print_line("Set_Output_Format : ");
    const struct {
        const char* name;
        int value;
    } lines[] = {
        {"PANEL_HS_CYCL", t.hs_cycl}, {"PANEL_HS_POL", t.hs_pol},   {"PANEL_HS_W", t.hs_w},
        {"PANEL_VS_CYCL", t.vs_cycl}, {"PANEL_VS_POL", t.vs_pol},   {"PANEL_VS_W", t.vs_w},
        {"PANEL_ACT_HST", t.act_hst}, {"PANEL_ACT_HW", t.act_hw},   {"PANEL_ACT_VST", t.act_vst},
        {"PANEL_ACT_VW", t.act_vw},   {"PANEL_ACT_POL", t.act_pol}, {"PANEL_SCANMODE", t.scanmode}};
    for (const auto& line : lines)
        print("%s%s = %d\n", t.prefix, line.name, line.value);

    // Totals as the host gave them: no doubling for an interlaced timing, no
    // genlock dividers. The product is taken in 64 bits so that large totals
    // give a large clock (which the synthesizer refuses), not a wrapped one.
    const float rate = g.V_Rate_Buffer[k];
    const int pclk = hertz(static_cast<float>(std::int64_t{t.hs_cycl} * t.vs_cycl) * rate);
    if (k == 0) {
        g.PS_REG_POREFDIV = 0;
        g.PS_REG_POODIV = 1;
        g.PS_REG_POFBDIV = 8;
        const int clk = output1_synthesizer_clock(pclk);
        SetClockICS307M(0, clk);
        print("Set_Output_Format ID = %d output_1_PCLK = %d\n", id, clk);
        Set_Output_CH1_Format_Func();
    } else {
        const int clk = output2_synthesizer_clock(pclk);
        SetClockICS307M(1, clk);
        print("Set_Output_Format ID = %d output_2_PCLK = %d\n", id, clk);
        Set_Output_CH2_Format_Func();
    }
    Set_CHA_CHB_Sync_II();
}

// All entries share the (output, value) signature; the last one takes the id as its value and
// applies the timing.
const CustomTimingSetter kCustomTimingSetters[kCustomTimingValues] = {
    &Set_Custom_Output_Timing_H_Total,      &Set_Custom_Output_Timing_H_Active,
    &Set_Custom_Output_Timing_H_Back_Porch, &Set_Custom_Output_Timing_H_Sync,
    &Set_Custom_Output_Timing_H_Rate,       &Set_Custom_Output_Timing_H_Polarity,
    &Set_Custom_Output_Timing_V_Total,      &Set_Custom_Output_Timing_V_Active,
    &Set_Custom_Output_Timing_V_Back_Porch, &Set_Custom_Output_Timing_V_Sync,
    &Set_Custom_Output_Timing_V_Rate,       &Set_Custom_Output_Timing_V_Polarity,
    &Set_Custom_Output_Timing_Interlaced,   &Set_Custom_Output_Timing_H_Start,
    &Set_Custom_Output_Timing_V_Start,      &Set_Custom_Output_Timing_Set_All,
};

void Set_Output_CH1_Format_Func() {
    const int w = wide_flag(g.PS_PANEL_ACT_HW);
    write_C812(kWideOutput, w, 0);
    if (g.PM_DISPLAY_MODE != kDualOutputMode)
        write_C812(kWideOutput, w, 1);
    set_clock();
    calc_display_window_init(0);
    Set_LVDS_Mode(0, g.PS_PANEL_SCANMODE == 1 ? kLvdsInterlaced : kLvdsProgressive);
    build_picture(0);
    restart_output(0, kRestartBegin, kRestartEnd);
    restart_output(1, kRestartBegin, kRestartEnd);
}

void Set_Output_CH2_Format_Func() {
    write_C812(kWideOutput, wide_flag(g.P2_PANEL_ACT_HW), 1);
    calc_display_window_p2();
    set_clock_p2();
    Set_LVDS_Mode(1, g.P2_PANEL_SCANMODE == 1 ? kLvdsInterlaced : kLvdsProgressive);
    calc_input_window_init(1);
    build_picture(1);
    restart_output(0, kRestartBegin, kRestartEnd);
    // Output 2 restarts only where it runs a timing of its own.
    const bool own_timing = g.PM_DISPLAY_MODE > 3;
    // In display modes up to 3 both writes are 0, though the wait between them still takes place.
    restart_output(1, own_timing ? kRestartBegin : 0, own_timing ? kRestartEnd : 0);
}

void Set_Output_Genlock_OnOff(int v) {
    print("Set_Output_Genlock_OnOff %d\n", v);
    // The raw value is stored while set_Genlock gets 0 or 1, so a value such as 2 turns genlock on
    // but fails the tests for exactly 1.
    g.PM_GENLOCK_ON_OFF = v;
    set_Genlock(v != 0 ? 1 : 0);
}

void Set_Genlock_Output_Format_PLL(int o, int) {
    if (o != 0) {
        if (g.PM_GENLOCK_ON_OFF == 0)
            return;
        write_C812(kUpdateControl, kUpdateGroupBegin, 0);
        genlock_outputs();
        write_C812(kUpdateControl, kUpdateGroupEnd, 0);
        return;
    }
    if (g.PM_GENLOCK_ON_OFF != 1)
        return;
    // The same choice as in Set_Output_Format for a genlocked output: 4 for progressive, 8
    // otherwise.
    load_output1_pll_grouped(g.PS_PANEL_SCANMODE != 0 ? 8 : 4);
    print_line("CH1 set PLL");
}

void Set_Genlock_Output_Format_PLL_Close(int o, int) {
    // Acts only for output 1 and only once genlock is stored as off, so the switch has to be
    // called first.
    if (o != 0 || g.PM_GENLOCK_ON_OFF != 0)
        return;
    load_output1_pll_grouped(8);
    print_line("CH1 set PLL Close");
}

// Raises the pulse bit for half a second, clears it and waits as long again, so the caller is held
// for about a second. Both arguments are ignored.
void Set_Genlock_Output_One_Shot(int, int) {
    modify_C812(kGenlockPulse, 0, ~0, kPulseBit);
    wait_full_us(kPulseWaitUs);
    modify_C812(kGenlockPulse, 0, ~kPulseBit & 0xFF, 0);
    wait_full_us(kPulseWaitUs);
}

} // namespace c812
