#include "core/param_store.h"

#include "app/startup.h"
#include "core/system_param.h"
#include "logo/bmp.h"
#include "support/fake_chip.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

class ParamStoreTest : public SimFixture {};

struct PerChannel {
    const char* name;
    // A pointer to a member array of two values, index 0 for channel 0 and 1 for channel 1. It is
    // applied to g inside the loop.
    int (ParamStore::*values)[2];
};

// Turns the member name into text as well as a pointer, so that a failed comparison can print
// which setting it was.
#define PER_CHANNEL(name) (PerChannel{#name, &ParamStore::name})

// Every per-channel setting whose two channels start alike.
constexpr PerChannel kSymmetric[] = {
    PER_CHANNEL(PM_BRIGHT_R),
    PER_CHANNEL(PM_BRIGHT_G),
    PER_CHANNEL(PM_BRIGHT_B),
    PER_CHANNEL(PM_CONTRAST_R),
    PER_CHANNEL(PM_CONTRAST_G),
    PER_CHANNEL(PM_CONTRAST_B),
    PER_CHANNEL(PM_COLOR_Y),
    PER_CHANNEL(PM_COLOR_U),
    PER_CHANNEL(PM_COLOR_V),
    PER_CHANNEL(PM_HUE),
    PER_CHANNEL(PM_CTEMP),
    PER_CHANNEL(PM_GAMMA),
    PER_CHANNEL(PM_COLOR_INVERT),
    PER_CHANNEL(PM_CLRM1),
    PER_CHANNEL(PM_CLRM2),
    PER_CHANNEL(PM_CLRM3),
    PER_CHANNEL(PM_CNT_CLRM),
    PER_CHANNEL(PM_HSHARP),
    PER_CHANNEL(PM_VSHARP),
    PER_CHANNEL(PM_NOSIG_BK),
    PER_CHANNEL(PM_NO_SIGNAL_BLACK),
    PER_CHANNEL(PM_IFORMAT),
    PER_CHANNEL(PM_IPEN),
    PER_CHANNEL(PM_IP_DELAY),
    PER_CHANNEL(PM_22PD),
    PER_CHANNEL(PM_23PD),
    PER_CHANNEL(PM_22PDSQTH),
    PER_CHANNEL(PM_23PDSQTH),
    PER_CHANNEL(PM_24SF),
    PER_CHANNEL(PM_MVFLT),
    PER_CHANNEL(PM_DIAG),
    PER_CHANNEL(PM_COMB),
    PER_CHANNEL(PM_TNR),
    PER_CHANNEL(PM_HNR),
    PER_CHANNEL(PM_VNR),
    PER_CHANNEL(PM_BNR),
    PER_CHANNEL(PM_MNR),
    PER_CHANNEL(PM_IWIN_HST),
    PER_CHANNEL(PM_IWIN_VST),
    PER_CHANNEL(PM_IWIN_HW),
    PER_CHANNEL(PM_IWIN_VW),
    PER_CHANNEL(PM_IACTHST),
    PER_CHANNEL(PM_IACTVST),
    PER_CHANNEL(PM_FLIP),
    PER_CHANNEL(PM_UPSIDEDOWN),
    PER_CHANNEL(PM_FLIP_90DEGREE),
    PER_CHANNEL(PM_FLIP_90DEGREE_Buf),
    PER_CHANNEL(PM_FREEZE),
    PER_CHANNEL(PM_ALPHA),
    PER_CHANNEL(PM_ALPHA_NOT_OVERLAY),
    PER_CHANNEL(PM_SIGMODE),
    PER_CHANNEL(PM_DIS_LOGO),
    PER_CHANNEL(PM_DIS_HISTOGRAM),
};

TEST_F(ParamStoreTest, ChannelsDifferOnlyInOutputWindowPortAndOverlapAlpha) {
    start_up();
    // This compares the channels with each other and not with fixed values, so a default may
    // change as long as it changes for both.
    for (const PerChannel& p : kSymmetric)
        EXPECT_EQ((g.*p.values)[0], (g.*p.values)[1]) << p.name;
    EXPECT_EQ(g.PM_OWIN_HST[0], 0);
    EXPECT_EQ(g.PM_OWIN_VST[0], 0);
    EXPECT_EQ(g.PM_OWIN_HW[0], 1920);
    EXPECT_EQ(g.PM_OWIN_VW[0], 1080);
    // Channel 1's window fills the lower right corner of channel 0's: 1280 + 640 = 1920 and 720 +
    // 360 = 1080.
    EXPECT_EQ(g.PM_OWIN_HST[1], 1280);
    EXPECT_EQ(g.PM_OWIN_VST[1], 720);
    EXPECT_EQ(g.PM_OWIN_HW[1], 640);
    EXPECT_EQ(g.PM_OWIN_VW[1], 360);
    EXPECT_EQ(g.PM_SEL_INPUT_MAIN, 0);
    EXPECT_EQ(g.PM_SEL_INPUT_SUB, 1);
    EXPECT_EQ(g.PM_ALPHA_OVERLAY[0], 0);
    EXPECT_EQ(g.PM_ALPHA_OVERLAY[1], 64);
    // A few defaults that other steps rely on.
    EXPECT_EQ(g.PM_DISPLAY_MODE, 1);
    EXPECT_EQ(g.PM_SIGMODE[0], -1);
    EXPECT_EQ(g.PM_NO_SIGNAL_BLACK[0], 1);
    EXPECT_EQ(g.PM_CONTRAST_R[0], 100);
    EXPECT_EQ(g.PM_COLOR_KEY_BLUE_MAX, 255);
    // The logo lies above the highest buffer start checked in this file, 0x5600000 + 0x8000000 =
    // 0xD600000.
    EXPECT_EQ(Get_Logo_Address(), 0xE000000u);
}

struct OutputPair {
    const char* name;
    int SystemParams::*first;
    int SystemParams::*second;
    int value1;
    int value2;
};

// Pastes the prefixes onto one field name: PANEL_HS_W yields PS_PANEL_HS_W for the first output
// and P2_PANEL_HS_W for the second. A field must exist under both prefixes to be listed.
#define OUTPUTS(field, v1, v2)                                                                     \
    (OutputPair{#field, &SystemParams::PS_##field, &SystemParams::P2_##field, v1, v2})

// Both outputs have 1920 x 1080 active pixels in a total of 2200 x 1125. The active area fits for
// either first line: 41 + 1080 = 1121 and 25 + 1080 = 1105 are both below 1125.
constexpr OutputPair kOutputs[] = {
    OUTPUTS(PANEL_HS_CYCL, 2200, 2200), OUTPUTS(PANEL_HS_W, 44, 44),
    OUTPUTS(PANEL_ACT_HST, 192, 192),   OUTPUTS(PANEL_ACT_HW, 1920, 1920),
    OUTPUTS(PANEL_VS_CYCL, 1125, 1125), OUTPUTS(PANEL_VS_W, 5, 5),
    OUTPUTS(PANEL_ACT_VST, 41, 25),     OUTPUTS(PANEL_ACT_VW, 1080, 1080),
    OUTPUTS(PANEL_HS_POL, 1, 1),        OUTPUTS(PANEL_VS_POL, 1, 1),
    OUTPUTS(PANEL_ACT_POL, 1, 1),       OUTPUTS(PANEL_SCANMODE, 0, 0),
    OUTPUTS(REG_POREFDIV, 1, 1),        OUTPUTS(REG_POFBDIV, 44, 43),
    OUTPUTS(REG_POODIV, 1, 0),
};

TEST_F(ParamStoreTest, OutputsDifferInFirstActiveLineAndTwoDividers) {
    start_up();
    for (const OutputPair& o : kOutputs) {
        EXPECT_EQ(g.*o.first, o.value1) << o.name;
        EXPECT_EQ(g.*o.second, o.value2) << o.name;
    }
    EXPECT_EQ(g.PS_MCLKO, 384000000);
    EXPECT_EQ(g.PEVB_POCLK[0], 27000000);
}

TEST_F(ParamStoreTest, ChannelOneBuffersLieAboveChannelZeros) {
    start_up();
    // Takes plain pointers and a count because the tables differ in length, from one MV buffer to
    // four SC buffers per channel.
    auto check = [](const char* name, const int* channel0, const int* channel1, int count) {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(channel1[i], channel0[i] + 0x8000000) << name << " " << i;
    };
    check("SC", g.PS_MEM_SC[0], g.PS_MEM_SC[1], 4);
    check("RT", g.PS_MEM_RT[0], g.PS_MEM_RT[1], 4);
    check("IP", g.PS_MEM_IP[0], g.PS_MEM_IP[1], 3);
    check("MV", g.PS_MEM_MV[0], g.PS_MEM_MV[1], 1);
    check("TNR", g.PS_MEM_TNR[0], g.PS_MEM_TNR[1], 2);
    EXPECT_EQ(g.PS_MEM_SC[0][3], 0x1E00000);
    EXPECT_EQ(g.PS_MEM_TNR[0][1], 0x5600000);
    EXPECT_EQ(g.PS_MWI_SC[1], 16);
    EXPECT_EQ(g.PS_MWI_MV[1], 27);
}

// The reset pulse comes after the mode table and before the setting
// defaults; the last start-up write comes after them.
TEST_F(ParamStoreTest, EarlyStartUpStepsSeeZeros) {
    FakeChip chip;
    // The fake chip has to be in place before start_up, or the hook would miss the writes it waits
    // for.
    use_devices(chip);
    struct Seen {
        bool reset = false;
        // The starting values differ from what the checks below expect, so a snapshot that was not
        // taken cannot pass for one of zeros.
        int display_mode = -2, sigmode = -2, no_signal_black = -2, rows = -1, panel_width = -1;
    } at_reset, at_end;
    chip.on_write = [&](int bank, int reg, int, std::uint32_t value) {
        // Two writes serve as time marks: value 1 to register 0x07 of bank 0x00 is the reset
        // pulse, and register 0x74 of bank 0x17 is the last start-up write. Other writes are
        // ignored. A mark that comes again overwrites its snapshot, so the latest one counts.
        Seen* seen = bank == 0x00 && reg == 0x07 && value == 1 ? &at_reset
                     : bank == 0x17 && reg == 0x74             ? &at_end
                                                               : nullptr;
        if (seen == nullptr)
            return;
        *seen = {true,      g.PM_DISPLAY_MODE, g.PM_SIGMODE[0], g.PM_NO_SIGNAL_BLACK[0],
                 g.imode_p, g.PS_PANEL_ACT_HW};
    };
    // The table must exist before start-up reads it. Its two rows are what the row count at the
    // reset pulse is checked against.
    write_mode_table(mode_table({row_1080p60(), row_720p60()}));
    start_up();
    // Stops the test if the reset pulse was not seen, since the checks that follow would then
    // compare the starting values.
    ASSERT_TRUE(at_reset.reset);
    EXPECT_EQ(at_reset.display_mode, 0);
    EXPECT_EQ(at_reset.sigmode, 0);
    EXPECT_EQ(at_reset.no_signal_black, 0);
    EXPECT_EQ(at_reset.rows, 2);
    // The panel width is already filled in at the reset pulse, while the settings checked above
    // are still 0.
    EXPECT_EQ(at_reset.panel_width, 1920);
    ASSERT_TRUE(at_end.reset);
    EXPECT_EQ(at_end.display_mode, 1);
    EXPECT_EQ(at_end.sigmode, -1);
    EXPECT_EQ(at_end.no_signal_black, 1);
}

TEST_F(ParamStoreTest, DefaultsKeepTheDetectedGenlockCircuit) {
    // Set to a nonzero value by hand, so that MY_SET would be caught if it put the field back to
    // 0.
    g.GENLOCK_Type = 1;
    MY_SET();
    EXPECT_EQ(g.GENLOCK_Type, 1);
}

// Each output's view reaches its own twelve raster fields and none of the
// other output's.
TEST(OutputTimingView, EachOutputReachesItsOwnTwelveFields) {
    struct Field {
        const char* name;
        int SystemParams::*output1;
        int SystemParams::*output2;
        int& (*of)(OutputTimingView&);
    };
#define FIELD(store, view)                                                                         \
    Field {                                                                                        \
#store, &SystemParams::PS_##store, &SystemParams::P2_##store,                              \
            [](OutputTimingView & v) -> int& { return v.view; }                                    \
    }
    const Field fields[] = {
        FIELD(PANEL_HS_CYCL, hs_cycl), FIELD(PANEL_HS_W, hs_w),
        FIELD(PANEL_HS_POL, hs_pol),   FIELD(PANEL_VS_CYCL, vs_cycl),
        FIELD(PANEL_VS_W, vs_w),       FIELD(PANEL_VS_POL, vs_pol),
        FIELD(PANEL_ACT_HST, act_hst), FIELD(PANEL_ACT_HW, act_hw),
        FIELD(PANEL_ACT_VST, act_vst), FIELD(PANEL_ACT_VW, act_vw),
        FIELD(PANEL_ACT_POL, act_pol), FIELD(PANEL_SCANMODE, scanmode),
    };
#undef FIELD
    SystemParams s{};
    OutputTimingView one = output_timing_view(s, 0);
    OutputTimingView two = output_timing_view(s, 1);
    EXPECT_STREQ(one.prefix, "PS_");
    EXPECT_STREQ(two.prefix, "P2_");
    int value = 0;
    for (const Field& f : fields) {
        f.of(one) = ++value;
        f.of(two) = value + 100;
    }
    value = 0;
    for (const Field& f : fields) {
        ++value;
        EXPECT_EQ(s.*f.output1, value) << f.name;
        EXPECT_EQ(s.*f.output2, value + 100) << f.name;
    }
}

} // namespace
} // namespace c812::test
