#include "core/system_param.h"

#include "core/globals.h"
#include "core/print.h"

#include <algorithm>

namespace c812 {
namespace {

// Channel 1's buffers lie 0x8000000 above channel 0's.
constexpr int kChannelMemoryOffset = 0x8000000;

// N is deduced from both arguments, so a list with the wrong number of addresses fails to compile.
// An entry of 0x2800000 becomes 0xA800000 for channel 1.
template <std::size_t N> void set_buffers(int (&buffers)[2][N], const int (&channel0)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        buffers[0][i] = channel0[i];
        buffers[1][i] = channel0[i] + kChannelMemoryOffset;
    }
}

void set_both(int (&value)[2], int both) {
    value[0] = value[1] = both;
}

} // namespace

OutputTimingView output_timing_view(SystemParams& s, int output) {
    if (output == 0)
        return {s.PS_PANEL_HS_CYCL,
                s.PS_PANEL_HS_W,
                s.PS_PANEL_HS_POL,
                s.PS_PANEL_VS_CYCL,
                s.PS_PANEL_VS_W,
                s.PS_PANEL_VS_POL,
                s.PS_PANEL_ACT_HST,
                s.PS_PANEL_ACT_HW,
                s.PS_PANEL_ACT_VST,
                s.PS_PANEL_ACT_VW,
                s.PS_PANEL_ACT_POL,
                s.PS_PANEL_SCANMODE,
                "PS_"};
    return {s.P2_PANEL_HS_CYCL,
            s.P2_PANEL_HS_W,
            s.P2_PANEL_HS_POL,
            s.P2_PANEL_VS_CYCL,
            s.P2_PANEL_VS_W,
            s.P2_PANEL_VS_POL,
            s.P2_PANEL_ACT_HST,
            s.P2_PANEL_ACT_HW,
            s.P2_PANEL_ACT_VST,
            s.P2_PANEL_ACT_VW,
            s.P2_PANEL_ACT_POL,
            s.P2_PANEL_SCANMODE,
            "P2_"};
}

void Set_C812A_System_Param() {
    print_line("Set System Param\r");
    SystemParams& s = g;
    // The active area must fit the totals: 192 + 1920 = 2112 of 2200 horizontally, 41 + 1080 =
    // 1121 of 1125 vertically.
    s.PS_PANEL_HS_CYCL = 2200;
    s.PS_PANEL_HS_W = 44;
    s.PS_PANEL_ACT_HST = 192;
    s.PS_PANEL_ACT_HW = 1920;
    s.PS_PANEL_VS_CYCL = 1125;
    s.PS_PANEL_VS_W = 5;
    s.PS_PANEL_ACT_VST = 41;
    s.PS_PANEL_ACT_VW = 1080;
    s.PS_PANEL_HS_POL = s.PS_PANEL_VS_POL = s.PS_PANEL_ACT_POL = 1;
    s.PS_PANEL_SCANMODE = 0;
    s.PS_REG_POREFDIV = 1;
    s.PS_REG_POFBDIV = 44;
    s.PS_REG_POODIV = 1;

    s.PS_REG_IPREFDIV = 1;
    s.PS_REG_IPFBDIV = 17;
    s.PS_MCLKO = 384000000;
    s.PEVB_POCLK[0] = 27000000;
    std::fill(std::begin(s.H_Back_Porch_Buffer), std::end(s.H_Back_Porch_Buffer), 0);
    std::fill(std::begin(s.V_Back_Porch_Buffer), std::end(s.V_Back_Porch_Buffer), 0);
    s.V_Rate_Buffer[0] = s.V_Rate_Buffer[1] = 0.0f;

    // Adding the channel offset to row 0 reproduces row 1 of kScalerFrameBase, for example
    // 0x0A00000 + 0x8000000 = 0x8A00000, so the two definitions must change together.
    set_buffers(s.PS_MEM_SC, kScalerFrameBase[0]);
    set_buffers(s.PS_MEM_RT, {0x2800000, 0x2F00000, 0x3600000, 0x3D00000});
    set_buffers(s.PS_MEM_IP, {0x4400000, 0x4A00000, 0x4D00000});
    set_buffers(s.PS_MEM_MV, {0x5000000});
    set_buffers(s.PS_MEM_TNR, {0x5200000, 0x5600000});
    set_both(s.PS_MWI_SC, 16);
    set_both(s.PS_MWI_RT, 4);
    set_both(s.PS_MWI_IP, 10);
    set_both(s.PS_MWI_MV, 27);
    set_both(s.PS_MWI_TNR, 4);
    // Both addresses lie above the highest channel 1 buffer start, 0x5600000 + 0x8000000 =
    // 0xD600000.
    s.PS_OSDSAD0 = 0xEB00000;
    s.PS_OSDSAD1 = 0xEE00000;
    s.PS_OSDMWI = 16;
    s.PS_OSDRMWI = 15;
}

void Set_C812A_P2_Param() {
    print_line("Set P2 Param\r");
    SystemParams& s = g;
    s.P2_PANEL_HS_CYCL = 2200;
    s.P2_PANEL_HS_W = 44;
    s.P2_PANEL_ACT_HST = 192;
    s.P2_PANEL_ACT_HW = 1920;
    s.P2_PANEL_VS_CYCL = 1125;
    s.P2_PANEL_VS_W = 5;
    s.P2_PANEL_ACT_VST = 25;
    s.P2_PANEL_ACT_VW = 1080;
    s.P2_PANEL_HS_POL = s.P2_PANEL_VS_POL = s.P2_PANEL_ACT_POL = 1;
    s.P2_PANEL_SCANMODE = 0;
    s.P2_REG_POREFDIV = 1;
    s.P2_REG_POFBDIV = 43;
    s.P2_REG_POODIV = 0;
}

} // namespace c812
