#include "hostlink/status_reply.h"

#include "c812_version.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "hostlink/framing.h"

#include <cstdint>
#include <optional>

namespace c812 {
namespace {

void reply_byte(int v) {
    sendPc_data(0x01, v & 0xFF, 0, 0);
}
// Low byte first: 5994 is 0x176A and goes out as 0x6A, 0x17. Higher bits are dropped.
void reply_word(int v) {
    sendPc_data(0x01, v & 0xFF, (v >> 8) & 0xFF, 0);
}
// b4 is echoed, so the reply itself shows which part of a set of values it carries. The value
// keeps 16 bits, low byte first: 1920 for b4 0 is sent as 0, 0x80, 0x07.
void reply_indexed(int b4, int v) {
    sendPc_data(0x01, b4 & 0xFF, v & 0xFF, (v >> 8) & 0xFF);
}
void reply_pair(int first, int second) {
    sendPc_data(0x01, 0, first & 0xFF, second & 0xFF);
}

// Truncation toward zero that saturates instead of overflowing on odd table data.
int truncate(double v) {
    // Converting a double outside the range of int is undefined in C++, so the limits are tested
    // first. The negated comparison is also true for NaN, which v != v then picks out and turns
    // into 0.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(v);
}

// The value that the query's b4 selects; nothing for other b4.
template <std::size_t N> std::optional<int> pick(int b4, const int (&values)[N]) {
    // b4 comes from the query, so it is checked before it indexes the array; with four values, b4
    // 4 gives no reply.
    if (b4 < 0 || b4 >= static_cast<int>(N))
        return std::nullopt;
    return values[b4];
}

int ch() {
    return channel_index(g.PM_CHANNEL);
}

void system_query(int function, int b4, int b5) {
    switch (function) {
    case 1:
        reply_byte(Debug_Read_C812A_Reg(b4, b5));
        break;
    case 35:
        sendPc_data(0x01, C812_VERSION_MAJOR, C812_VERSION_MINOR, 0);
        break;
    case 53:
        reply_byte(g.GENLOCK_Type);
        break;
    default:
        break;
    }
}

void multi_window_query(int function) {
    switch (function) {
    case 1:
        reply_byte(g.PM_DISPLAY_MODE);
        break;
    case 3:
        reply_byte(g.PM_CHANNEL == 0 ? g.PM_SEL_INPUT_MAIN : g.PM_SEL_INPUT_SUB);
        break;
    case 5:
        reply_byte(g.PM_CHANNEL);
        break;
    case 9:
        reply_byte(g.PM_LAYER);
        break;
    default:
        break;
    }
}

void scale_query(int function, int b4) {
    int c = ch();
    if (function == 1) {
        const int values[4] = {g.PM_OWIN_HW[c], g.PM_OWIN_VW[c], g.PM_OWIN_HST[c],
                               g.PM_OWIN_VST[c]};
        if (auto v = pick(b4, values))
            reply_indexed(b4, *v);
    } else if (function == 3) {
        reply_byte(g.PM_SCAN);
    }
}

void crop_query(int function, int b4) {
    int c = ch();
    if (function == 1) {
        const int values[4] = {g.PM_IWIN_HW[c], g.PM_IWIN_VW[c], g.PM_IWIN_HST[c],
                               g.PM_IWIN_VST[c]};
        if (auto v = pick(b4, values))
            reply_indexed(b4, *v);
    } else if (function == 3) {
        const int values[4] = {g.PM_IWIN_HW_LOGO, g.PM_IWIN_VW_LOGO, g.PM_IWIN_HST_LOGO,
                               g.PM_IWIN_VST_LOGO};
        if (auto v = pick(b4, values))
            reply_indexed(b4, *v);
    }
}

void source_query(int function) {
    int c = ch();
    switch (function) {
    case 1:
        reply_word(g.PM_SIGMODE[c]);
        break;
    case 15:
        reply_word(g.InputFormat_FV[c]);
        break;
    case 42:
        reply_word(g.InputFormat_Changed[c]);
        // The flag is cleared once it is reported, so a second query answers 0 until something
        // sets it again.
        g.InputFormat_Changed[c] = 0;
        break;
    default:
        break;
    }
}

// Rows past the table answer zeros.
std::optional<int> mode_field(int function, int row) {
    static const Imode_Record kEmpty{};
    const Imode_Record& r = row >= 0 && row < kModeTableRows ? g.imode[row] : kEmpty;
    switch (function) {
    case 11:
        return r.HTOTAL;
    case 13:
        // Tenths keep a half line: a VTOTAL of 562.5 is sent as 5625.
        return truncate(r.VTOTAL * 10);
    case 15:
        return r.COL3;
    case 17:
        return r.ACT_HW;
    case 19:
        return r.ACT_VW;
    case 21:
        return r.COL9;
    case 23:
        return r.FV;
    case 25:
        return r.ACT_HST;
    case 27:
        return r.ACT_VST;
    case 29:
        return r.HS_W;
    case 31:
        return r.VS_W;
    case 33:
        // The mask keeps the high reply byte 0 even for a negative polarity: -1 is sent as 255.
        return r.HS_POL & 0xFF;
    case 35:
        return r.VS_POL & 0xFF;
    case 37:
        // Hundredths, so a PCLK of 148.5 is sent as 14850; the 16-bit reply holds up to 655.35
        // this way.
        return truncate(r.PCLK * 100);
    case 39:
        return r.IFORMAT;
    case 41:
        return r.COLOR_SPEC;
    case 43:
        return r.SF24;
    case 45:
        return r.SCAN_MODE;
    default:
        return std::nullopt;
    }
}

// Function 1 asks for the selected channel's output format; the other functions take b4 as a row
// of the mode table, whatever the channel.
void output_format_query(int function, int b4) {
    if (function == 1) {
        reply_word(g.PM_CHANNEL == 0 ? g.PM_1ST_OUTPUT : g.PM_2ND_OUTPUT);
        return;
    }
    if (auto v = mode_field(function, b4))
        reply_indexed(b4, *v);
}

// Functions 7 to 27 fix the array entry by their code, so the selected channel plays no part here.
// From 35 on, two limits or settings share one frame after a leading 0.
void alpha_query(int function) {
    switch (function) {
    case 7:
        reply_byte(g.PM_ALPHA[0]);
        break;
    case 9:
        reply_byte(g.PM_ALPHA[1]);
        break;
    case 21:
        reply_byte(g.PM_ALPHA_NOT_OVERLAY[0]);
        break;
    case 23:
        reply_byte(g.PM_ALPHA_NOT_OVERLAY[1]);
        break;
    case 25:
        reply_byte(g.PM_ALPHA_OVERLAY[0]);
        break;
    case 27:
        reply_byte(g.PM_ALPHA_OVERLAY[1]);
        break;
    case 29:
        reply_byte(g.PM_ALPHA_OUTSIDE_OF_CH1_CH2);
        break;
    case 35:
        reply_pair(g.PM_COLOR_KEY_IN_OUT_SIDE, g.PM_COLOR_KEY);
        break;
    case 37:
        reply_pair(g.PM_COLOR_KEY_RED_MIN, g.PM_COLOR_KEY_RED_MAX);
        break;
    case 39:
        reply_pair(g.PM_COLOR_KEY_GREEN_MIN, g.PM_COLOR_KEY_GREEN_MAX);
        break;
    case 41:
        reply_pair(g.PM_COLOR_KEY_BLUE_MIN, g.PM_COLOR_KEY_BLUE_MAX);
        break;
    default:
        break;
    }
}

// Returns nothing for b4 4 and for values outside 0 to 12, so those queries get no reply.
std::optional<int> output_timing_value(int b4) {
    const bool second = g.PM_CHANNEL != 0;
    const SystemParams& s = g;
    switch (b4) {
    case 0:
        return second ? s.P2_PANEL_HS_CYCL : s.PS_PANEL_HS_CYCL;
    case 1:
        return second ? s.P2_PANEL_ACT_HW : s.PS_PANEL_ACT_HW;
    case 2:
        // The sync width is taken off the stored start, which leaves the distance from the end of
        // the sync pulse: a start of 192 with a sync of 44 gives 148. b4 8 does the same for the
        // vertical timing.
        return second ? s.P2_PANEL_ACT_HST - s.P2_PANEL_HS_W : s.PS_PANEL_ACT_HST - s.PS_PANEL_HS_W;
    case 3:
        return second ? s.P2_PANEL_HS_W : s.PS_PANEL_HS_W;
    case 5:
        return second ? s.P2_PANEL_HS_POL : s.PS_PANEL_HS_POL;
    case 6:
        return second ? s.P2_PANEL_VS_CYCL : s.PS_PANEL_VS_CYCL;
    case 7:
        return second ? s.P2_PANEL_ACT_VW : s.PS_PANEL_ACT_VW;
    case 8:
        return second ? s.P2_PANEL_ACT_VST - s.P2_PANEL_VS_W : s.PS_PANEL_ACT_VST - s.PS_PANEL_VS_W;
    case 9:
        return second ? s.P2_PANEL_VS_W : s.PS_PANEL_VS_W;
    case 10:
        // Single precision like the rate itself, so the hundredths the host set
        // come back unchanged (59.94 gives 5994, not 5993).
        return truncate(s.V_Rate_Buffer[second ? 1 : 0] * 100.0f);
    case 11:
        return second ? s.P2_PANEL_VS_POL : s.PS_PANEL_VS_POL;
    case 12:
        return second ? s.P2_PANEL_SCANMODE : s.PS_PANEL_SCANMODE;
    default:
        return std::nullopt;
    }
}

void deinterlace_query(int function) {
    int c = ch();
    // The order of this list is part of the protocol: the odd function codes 1 to 17 map to index
    // function / 2, so 1 gives PM_IPEN, 3 gives PM_IP_DELAY and 17 gives PM_24SF. A new entry goes
    // at the end and needs the upper limit below raised with it.
    const int* values[] = {g.PM_IPEN,     g.PM_IP_DELAY, g.PM_22PD, g.PM_22PDSQTH, g.PM_23PD,
                           g.PM_23PDSQTH, g.PM_MVFLT,    g.PM_DIAG, g.PM_24SF};
    if (function % 2 == 1 && function >= 1 && function <= 17)
        reply_byte(values[function / 2][c]);
}

void display_query(int function, int b4) {
    int c = ch();
    switch (function) {
    case 5: {
        const int values[3] = {g.PM_COLOR_U[c], g.PM_COLOR_Y[c], g.PM_COLOR_V[c]};
        if (auto v = pick(b4, values))
            reply_word(*v);
        break;
    }
    case 7:
        reply_word(g.PM_HUE[c]);
        break;
    case 9:
        reply_byte(g.PM_CTEMP[c]);
        break;
    case 11: {
        const int values[3] = {g.PM_CLRM1[c], g.PM_CLRM2[c], g.PM_CLRM3[c]};
        if (auto v = pick(b4, values))
            reply_indexed(b4, *v & 0xFF);
        break;
    }
    case 13:
        reply_byte(read_C812(kInputFormat, g.PM_CHANNEL) & 0x03);
        break;
    case 15:
        reply_word(g.PM_HSHARP[c]);
        break;
    case 17:
        reply_word(g.PM_VSHARP[c]);
        break;
    case 21:
        reply_byte(g.PM_HNR[c]);
        break;
    case 23:
        reply_byte(g.PM_VNR[c]);
        break;
    case 25:
        reply_byte(g.PM_TNR[c]);
        break;
    case 27:
        reply_byte(g.PM_BNR[c]);
        break;
    case 29:
        reply_byte(g.PM_MNR[c]);
        break;
    case 31:
        reply_byte(g.PM_COMB[c]);
        break;
    case 33:
        reply_byte(g.PM_UPSIDEDOWN[c]);
        break;
    case 35:
        reply_byte(g.PM_FLIP[c]);
        break;
    case 37:
        reply_byte(g.PM_NOSIG_BK[c]);
        break;
    case 41: {
        const int values[3] = {g.PM_BRIGHT_R[c], g.PM_BRIGHT_G[c], g.PM_BRIGHT_B[c]};
        if (auto v = pick(b4, values))
            reply_word(*v);
        break;
    }
    case 43: {
        const int values[3] = {g.PM_CONTRAST_R[c], g.PM_CONTRAST_G[c], g.PM_CONTRAST_B[c]};
        if (auto v = pick(b4, values))
            reply_word(*v);
        break;
    }
    case 49:
        reply_byte(g.PM_IFORMAT_LOGO);
        break;
    default:
        break;
    }
}

} // namespace

int Debug_Read_C812A_Reg(int bank, int reg) {
    return C81x_VIOC_Reg_Read(bank, reg, 1);
}

// The last argument is accepted but not used. Group 0x77 answers only function 1, and group 0x78
// only function 5.
void Control_Return_CMD(int group, int function, int b4, int b5, int) {
    switch (group) {
    case 0x69:
        system_query(function, b4, b5);
        break;
    case 0x6B:
        multi_window_query(function);
        break;
    case 0x6C:
        scale_query(function, b4);
        break;
    case 0x6E:
        crop_query(function, b4);
        break;
    case 0x73:
        source_query(function);
        break;
    case 0x74:
        output_format_query(function, b4);
        break;
    case 0x76:
        alpha_query(function);
        break;
    case 0x77:
        if (function == 1)
            reply_byte(g.PM_GAMMA[ch()]);
        break;
    case 0x78:
        if (function == 5) {
            if (auto v = output_timing_value(b4))
                reply_indexed(b4, *v);
        }
        break;
    case 0x7A:
        deinterlace_query(function);
        break;
    case 0x80:
        display_query(function, b4);
        break;
    default:
        break;
    }
}

} // namespace c812
