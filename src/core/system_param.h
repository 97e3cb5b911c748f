// Output timings, clock codes, the chip memory map and the measured input
// values: the second half of the parameter store.
#pragma once

namespace c812 {

struct SystemParams {
    // Output 1 raster.
    int PS_PANEL_HS_CYCL, PS_PANEL_HS_W, PS_PANEL_ACT_HST, PS_PANEL_ACT_HW;
    int PS_PANEL_VS_CYCL, PS_PANEL_VS_W, PS_PANEL_ACT_VST, PS_PANEL_ACT_VW;
    int PS_PANEL_HS_POL, PS_PANEL_VS_POL, PS_PANEL_ACT_POL;
    int PS_PANEL_SCANMODE;
    int PS_REG_POREFDIV, PS_REG_POFBDIV, PS_REG_POODIV;
    // Output 2 raster.
    int P2_PANEL_HS_CYCL, P2_PANEL_HS_W, P2_PANEL_ACT_HST, P2_PANEL_ACT_HW;
    int P2_PANEL_VS_CYCL, P2_PANEL_VS_W, P2_PANEL_ACT_VST, P2_PANEL_ACT_VW;
    int P2_PANEL_HS_POL, P2_PANEL_VS_POL, P2_PANEL_ACT_POL;
    int P2_PANEL_SCANMODE;
    int P2_REG_POREFDIV, P2_REG_POFBDIV, P2_REG_POODIV;

    // Clocks.
    int PS_REG_IPREFDIV, PS_REG_IPFBDIV;
    int PS_MCLKO;
    int PEVB_POCLK[2];
    int H_Back_Porch_Buffer[2], V_Back_Porch_Buffer[2];
    float V_Rate_Buffer[2];

    // Chip memory map, per channel.
    int PS_MEM_SC[2][4];
    int PS_MEM_RT[2][4];
    int PS_MEM_IP[2][3];
    int PS_MEM_MV[2][1];
    int PS_MEM_TNR[2][2];
    int PS_MWI_SC[2], PS_MWI_RT[2], PS_MWI_IP[2], PS_MWI_MV[2], PS_MWI_TNR[2];
    int PS_OSDSAD0, PS_OSDSAD1, PS_OSDMWI, PS_OSDRMWI;

    // Measured and identified input, per channel.
    int PI_HTOTAL[2], PI_VTOTAL[2];
    int PI_ACT_HST[2], PI_ACT_VST[2];
    int PI_ACT_HW[2], PI_ACT_VW[2];
    int PI_SCAN_MODE[2];
    int PI_SYNC_POL[2];
    int PI_SYNC_HV_POL[2];
    int PI_FV[2];
    int PI_IFORMAT[2];
    int PI_RGFH[2], PI_RGFV[2];
    int PI_COLOR_SPEC[2], PI_SF24[2], PI_ASP[2];

    // Input tracking.
    int HTotal_Buf[2], VTotal_Buf[2], VFreq[2];
    int HTotal_Buf_Backup[2], VTotal_Buf_Backup[2], VFreq_Backup[2];
    int InputFormat_FV[2];
    int InputFormat_Changed[2];
    int SCAN_MODE_Backup[2];
};

// The stored raster of one output: its PS_ (output 1) or P2_ (output 2)
// fields, named once for both outputs.
struct OutputTimingView {
    int &hs_cycl, &hs_w, &hs_pol, &vs_cycl, &vs_w, &vs_pol;
    int &act_hst, &act_hw, &act_vst, &act_vw, &act_pol, &scanmode;
    const char* prefix; // of the fields' names: "PS_" or "P2_"
};

// Output 1 for 0, output 2 for any other value.
OutputTimingView output_timing_view(SystemParams& s, int output);

// Defaults of output 1, the clocks and the memory map.
void Set_C812A_System_Param();
// Defaults of output 2.
void Set_C812A_P2_Param();

// Frame buffer addresses of the scalers in their normal (non-logo) layout.
inline constexpr int kScalerFrameBase[2][4] = {{0x0000000, 0x0A00000, 0x1400000, 0x1E00000},
                                               {0x8000000, 0x8A00000, 0x9400000, 0x9E00000}};

} // namespace c812
