// Output formats from the mode table and from custom timing, their clocks,
// the output lock and the genlock switches.
#include "control/output_format.h"

#include "core/globals.h"
#include "pipeline/output_sync.h"
#include "support/build_marker.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace c812 {
namespace {

using test::kBuildMarker;

class OutputFormatTest : public test::StartedFixture {
  protected:
    // The base set-up comes first because it performs the start-up. The console text so far is
    // then dropped, since tests compare or search what their own calls print.
    void SetUp() override {
        StartedFixture::SetUp();
        console.out.clear();
    }
    // Finding rows by name keeps the tests independent of the table's order. An unknown name
    // records a failure but does not stop the test, which goes on with row 0.
    int row_named(const char* name) {
        for (int i = 0; i < g.imode_p; ++i) {
            if (std::string(g.imode[i].NAME) == name)
                return i;
        }
        ADD_FAILURE() << name;
        return 0;
    }
    // Reads back the simulated chip's current byte, whichever call wrote it, whereas the trace
    // helpers tell what was written and in which order.
    std::uint8_t reg(int bank, int r) { return board->chip().stored(bank, r); }
};

// No board is needed, as the functions return the clock and leave their divider settings in the
// globals. The limit is inclusive: 49999999 passes unchanged and 50000000 becomes 25000000. A
// clock of 0 takes the lower branch and stays 0.
TEST(SynthesizerClockTest, HalvesTheClockFrom50MHzOn) {
    struct Case {
        int pclk;
        int output1_clk, output1_feedback;
        int output2_clk, output2_divider;
    };
    const Case cases[] = {
        {49999999, 49999999, 4, 49999999, 1},
        {50000000, 25000000, 8, 25000000, 0},
        {148500000, 74250000, 8, 74250000, 0},
        {0, 0, 4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pclk);
        g = Globals{};
        // Starting from 8 makes the cases below 50 MHz prove that the feedback divider is really
        // set to 4.
        g.PS_REG_POFBDIV = 8;
        EXPECT_EQ(output1_synthesizer_clock(c.pclk), c.output1_clk);
        EXPECT_EQ(g.PS_REG_POFBDIV, c.output1_feedback);
        EXPECT_EQ(output2_synthesizer_clock(c.pclk), c.output2_clk);
        EXPECT_EQ(g.P2_REG_POODIV, c.output2_divider);
        // These two settings of output 2 are the same on both sides of the limit.
        EXPECT_EQ(g.P2_REG_POFBDIV, 7);
        EXPECT_EQ(g.P2_REG_POREFDIV, 0);
    }
}

// The stored line total is that of the full frame, 1125, and the pixel clock follows from it: 2200
// x 1125 x 60 = 148.5 MHz. That is above the limit, so the synthesizer runs at 74.25 MHz.
TEST_F(OutputFormatTest, InterlacedRowIsDoubledAndProgramsSynthesizer0) {
    const int row = row_named("1920x1080i60");
    EXPECT_EQ(Set_Output_Format(0, row), 1);
    EXPECT_EQ(g.PS_PANEL_VS_CYCL, 1125);
    EXPECT_EQ(g.PS_PANEL_ACT_VW, 1078);
    EXPECT_EQ(g.PS_PANEL_SCANMODE, 1);
    // The panel polarity is the inverse of the one in the row.
    EXPECT_EQ(g.PS_PANEL_HS_POL, 1) << "row polarity 0";
    EXPECT_EQ(g.PM_1ST_OUTPUT, row);
    EXPECT_EQ(g.V_Rate_Buffer[0], 60.0f);
    EXPECT_EQ(g.PS_REG_POFBDIV, 8) << "148.5 MHz: synthesizer at half";
    EXPECT_NEAR(board->synthesizer(0).frequency_hz(), 74.25e6, 2000.0);
    EXPECT_NE(console.out.find("Set clock over."), std::string::npos);
}

TEST_F(OutputFormatTest, RowsWithoutAFormatAreRefusedAndChangeNothing) {
    // The row count is also the index of the first row that holds no format.
    const int empty = g.imode_p; // first row past the loaded ones
    for (int row : {empty, 249, 250, 255}) {
        SCOPED_TRACE(row);
        console.out.clear();
        // Taken anew for each row, so that a refused call is compared with the state right before
        // it.
        const int total = g.PS_PANEL_HS_CYCL, lines = g.PS_PANEL_VS_CYCL, format = g.PM_1ST_OUTPUT;
        EXPECT_EQ(Set_Output_Format(0, row), 0);
        EXPECT_EQ(console.out, "no format param\n");
        EXPECT_EQ(g.PS_PANEL_HS_CYCL, total);
        EXPECT_EQ(g.PS_PANEL_VS_CYCL, lines);
        EXPECT_EQ(g.PM_1ST_OUTPUT, format);
        // Refusal has to come before any access to the chip, not just before the globals change.
        EXPECT_TRUE(take_trace().empty());
    }
}

// The limit is exclusive: 2176 leaves the flag clear and 2177 sets it. In display mode 5 output 2
// has a raster of its own, so a wide output 1 flags only bank 0x01.
TEST_F(OutputFormatTest, WideOutputFlagAbove2176Pixels) {
    struct Case {
        int width, display_mode;
        int channel0, channel1;
    };
    const Case cases[] = {{2176, 1, 0, 0}, {2177, 1, 0x80, 0x80}, {3840, 5, 0x80, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Clears the 0x80 left by the case before, which would otherwise hide that display mode 5
        // does not set it.
        board->chip().write(0x0C, 0x7F, 1, 0);
        g.PM_DISPLAY_MODE = c.display_mode;
        g.PS_PANEL_ACT_HW = c.width;
        Set_Output_CH1_Format_Func();
        EXPECT_EQ(reg(0x01, 0x7F), c.channel0);
        EXPECT_EQ(reg(0x0C, 0x7F), c.channel1);
    }
}

// A restart is the pair 0xF2, 0xF3 in register 0x50 of an output's bank. It has to come after the
// build's closing write. While output 2 shares the raster, its own register gets 0 twice instead.
TEST_F(OutputFormatTest, OutputRestartsFollowTheBuild) {
    struct Case {
        const char* name;
        void (*format)();
        int display_mode;
        std::vector<std::string> restarts;
    };
    const Case cases[] = {
        {"output 1",
         &Set_Output_CH1_Format_Func,
         1,
         {"W 01 50 1 000000F2", "W 01 50 1 000000F3", "W 0C 50 1 000000F2", "W 0C 50 1 000000F3"}},
        {"output 2 sharing the raster",
         &Set_Output_CH2_Format_Func,
         1,
         {"W 01 50 1 000000F2", "W 01 50 1 000000F3", "W 0C 50 1 00000000", "W 0C 50 1 00000000"}},
        {"output 2 on its own",
         &Set_Output_CH2_Format_Func,
         5,
         {"W 01 50 1 000000F2", "W 01 50 1 000000F3", "W 0C 50 1 000000F2", "W 0C 50 1 000000F3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_DISPLAY_MODE = c.display_mode;
        take_trace();
        c.format();
        std::vector<std::string> w = take_writes();
        // Searching backwards finds the closing write of the last build, in case there are
        // several.
        auto end = std::find(w.rbegin(), w.rend(), "W 00 04 2 00001D49");
        ASSERT_NE(end, w.rend());
        std::vector<std::string> after;
        // The base of a reverse iterator points one past the element found, so the loop starts
        // with the first write after the build.
        for (auto it = end.base(); it != w.end(); ++it) {
            // Characters 5 and 6 hold the register number, so both output banks match.
            if (it->substr(5, 2) == "50")
                after.push_back(*it);
        }
        EXPECT_EQ(after, c.restarts);
    }
}

// A back porch is stored as the start of the active area, using the sync width known at that
// moment: 44 + 148 = 192. A later change of the sync width does not move that start; the porch has
// to be sent again, giving 40 + 220 = 260.
TEST_F(OutputFormatTest, CustomTimingIsStoredValueByValue) {
    g.PS_PANEL_HS_W = 44;
    Set_Custom_Output_Timing_H_Back_Porch(0, 148);
    EXPECT_EQ(g.PS_PANEL_ACT_HST, 192) << "the sync width stored before";
    Set_Custom_Output_Timing_H_Sync(0, 40);
    Set_Custom_Output_Timing_H_Back_Porch(0, 220);
    EXPECT_EQ(g.PS_PANEL_ACT_HST, 260);
    EXPECT_EQ(g.H_Back_Porch_Buffer[0], 220);
    Set_Custom_Output_Timing_V_Sync(7, 5);
    Set_Custom_Output_Timing_V_Back_Porch(7, 20);
    EXPECT_EQ(g.P2_PANEL_ACT_VST, 25) << "any output index but 0 is output 2";
    // Polarities are stored inverted, 1 as 0 and 0 as 1.
    Set_Custom_Output_Timing_H_Polarity(0, 1);
    Set_Custom_Output_Timing_V_Polarity(0, 0);
    EXPECT_EQ(g.PS_PANEL_HS_POL, 0);
    EXPECT_EQ(g.PS_PANEL_VS_POL, 1);
    // The rate arrives in hundredths of a hertz.
    Set_Custom_Output_Timing_V_Rate(1, 5994);
    EXPECT_EQ(g.V_Rate_Buffer[1], 59.94f);
    EXPECT_TRUE(take_trace().empty()) << "nothing is programmed";
}

TEST_F(OutputFormatTest, SetAllOfOutput2PrintsItsValuesAndProgramsIt) {
    // 720x480p59.94 by value number, as the host sends them.
    const int values[][2] = {{0, 858}, {1, 720}, {3, 62}, {2, 60},    {5, 1},  {6, 525},
                             {7, 480}, {9, 6},   {8, 30}, {10, 5994}, {11, 1}, {12, 0}};
    // The order matters: sync widths 3 and 9 go before back porches 2 and 8, so that the starts
    // come out as 62 + 60 = 122 and 6 + 30 = 36.
    for (const auto& v : values)
        kCustomTimingSetters[v[0]](1, v[1]);
    g.PM_DISPLAY_MODE = 5;
    // Entry 15 applies the stored values, and its second argument is only the ID that is printed.
    // As a float, 59.94 lies slightly below the decimal value, so 858 x 525 x 59.94 ends up as
    // 26999972 instead of 26999973.
    kCustomTimingSetters[15](1, 4);
    const std::string expected = "Set_Output_Format : \n"
                                 "P2_PANEL_HS_CYCL = 858\n"
                                 "P2_PANEL_HS_POL = 0\n"
                                 "P2_PANEL_HS_W = 62\n"
                                 "P2_PANEL_VS_CYCL = 525\n"
                                 "P2_PANEL_VS_POL = 0\n"
                                 "P2_PANEL_VS_W = 6\n"
                                 "P2_PANEL_ACT_HST = 122\n"
                                 "P2_PANEL_ACT_HW = 720\n"
                                 "P2_PANEL_ACT_VST = 36\n"
                                 "P2_PANEL_ACT_VW = 480\n"
                                 "P2_PANEL_ACT_POL = 1\n"
                                 "P2_PANEL_SCANMODE = 0\n"
                                 "Set_Output_Format ID = 4 output_2_PCLK = 26999972\n";
    // Only the beginning is compared, because programming the output may print more after it.
    EXPECT_EQ(console.out.substr(0, expected.size()), expected);
    EXPECT_EQ(g.P2_REG_POODIV, 1) << "below 50 MHz";
    EXPECT_NEAR(board->synthesizer(1).frequency_hz(), 27e6, 2000.0);
    // The register holds the line total less 2, here 858 - 2.
    EXPECT_EQ(board->chip().stored(0x0C, 0x0A, 2), 856u) << "output 2's raster reprogrammed";
}

TEST_F(OutputFormatTest, ZeroRateOrTotalsReachTheSynthesizerAsNoClock) {
    for (int o : {0, 1}) {
        SCOPED_TRACE(o);
        g.PM_DISPLAY_MODE = 5;
        Set_Custom_Output_Timing_V_Rate(o, 0);
        // A clock of 0 must leave the synthesizer running as it was, so the frequency is kept for
        // comparison.
        const double before = board->synthesizer(o).frequency_hz();
        console.out.clear();
        Set_Custom_Output_Timing_Set_All(o, 1);
        EXPECT_NE(console.out.find("_PCLK = 0\n"), std::string::npos);
        EXPECT_NE(console.out.find("No Value Set To ICS307M"), std::string::npos);
        EXPECT_EQ(board->synthesizer(o).frequency_hz(), before);
    }
    g.PS_PANEL_HS_CYCL = 0;
    g.PS_PANEL_VS_CYCL = 0;
    // The loop left the rate at 0. A valid rate is needed here, so that the zero clock can only
    // come from the totals.
    Set_Custom_Output_Timing_V_Rate(0, 6000);
    console.out.clear();
    Set_Custom_Output_Timing_Set_All(0, 2);
    EXPECT_NE(console.out.find("output_1_PCLK = 0\n"), std::string::npos);
}

// 65535 x 65535 x 655.35 is about 2.8 x 10^12, far beyond 32 bits. The result has to be 0, not the
// low bits of the product.
TEST_F(OutputFormatTest, LargeTotalsGiveNoClockRatherThanAWrappedOne) {
    Set_Custom_Output_Timing_H_Total(0, 65535);
    Set_Custom_Output_Timing_V_Total(0, 65535);
    Set_Custom_Output_Timing_V_Rate(0, 65535);
    Set_Custom_Output_Timing_Set_All(0, 3);
    EXPECT_NE(console.out.find("output_1_PCLK = 0\n"), std::string::npos);
}

TEST_F(OutputFormatTest, Output2FormatProgramsSynthesizer1AndPacesOutput2) {
    g.PM_DISPLAY_MODE = 5;
    EXPECT_EQ(Set_Output_Format(1, row_named("1280x720p50")), 1);
    EXPECT_EQ(g.PM_2ND_OUTPUT, row_named("1280x720p50"));
    // 1980 x 750 x 50 = 74.25 MHz, halved because it is above 50 MHz. Output 1 must keep its 60 Hz
    // frame, as the last check confirms.
    EXPECT_NEAR(board->synthesizer(1).frequency_hz(), 37.125e6, 2000.0);
    EXPECT_NEAR(board->chip().output_frame(1).period_us(), 20000.0, 1.0);
    EXPECT_NEAR(board->chip().output_frame(0).period_us(), 1e6 / 60.0, 1.0);
}

// The sizes are made equal in each case, so the rate, the display mode and genlock decide. Outside
// display mode 5 or with genlock on, the function has to return without a write.
TEST_F(OutputFormatTest, OutputsLockOnlyWithEqualSizesAndRates) {
    struct Case {
        const char* name;
        int display_mode, genlock;
        float rate2;
        bool locked, untouched;
    };
    const Case cases[] = {
        {"equal", 5, 0, 60.0f, true, false},
        {"59.94 against 60", 5, 0, 59.94f, false, false},
        {"not dual output", 1, 0, 59.94f, false, true},
        {"genlock", 5, 1, 59.94f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_DISPLAY_MODE = c.display_mode;
        g.PM_GENLOCK_ON_OFF = c.genlock;
        g.P2_PANEL_ACT_HW = g.PS_PANEL_ACT_HW;
        g.P2_PANEL_ACT_VW = g.PS_PANEL_ACT_VW;
        g.V_Rate_Buffer[0] = 60.0f;
        g.V_Rate_Buffer[1] = c.rate2;
        take_trace();
        Set_CHA_CHB_Sync();
        if (c.untouched) {
            EXPECT_TRUE(take_writes().empty());
            // The registers still hold the result of an earlier case, so there is nothing to
            // compare them with.
            continue;
        }
        // The two bits are opposites: locking sets 0x1000 in output 2's bank and clears 0x08 in
        // register 0x4F.
        EXPECT_EQ((board->chip().stored(0x0C, 0x08, 2) & 0x1000) != 0, c.locked);
        EXPECT_EQ((reg(0x00, 0x4F) & 0x08) != 0, !c.locked);
    }
}

TEST_F(OutputFormatTest, OneShotPulsesBit6ForHalfASecondEach) {
    // The starting value has bits besides bit 6 set, to show that the pulse 0xC1, 0x81 leaves them
    // alone.
    board->chip().write(0x01, 0x0F, 1, 0x81);
    const std::int64_t start = clock.now_us();
    Set_Genlock_Output_One_Shot(0, 0);
    EXPECT_EQ(clock.now_us() - start, 1000000);
    EXPECT_EQ(take_writes(),
              (std::vector<std::string>{"W 01 0F 1 000000C1", "W 01 0F 1 00000081"}));
}

TEST_F(OutputFormatTest, GenlockPllSettingsDependOnTheSwitch) {
    struct Case {
        const char* name;
        void (*op)(int, int);
        int output, genlock, scanmode;
        std::string printed;
        int feedback; // -1: nothing programmed
    };
    const Case cases[] = {
        {"PLL progressive", &Set_Genlock_Output_Format_PLL, 0, 1, 0, "CH1 set PLL\n", 4},
        {"PLL interlaced", &Set_Genlock_Output_Format_PLL, 0, 1, 1, "CH1 set PLL\n", 8},
        {"PLL without genlock", &Set_Genlock_Output_Format_PLL, 0, 0, 0, "", -1},
        {"close", &Set_Genlock_Output_Format_PLL_Close, 0, 0, 0, "CH1 set PLL Close\n", 8},
        {"close with genlock", &Set_Genlock_Output_Format_PLL_Close, 0, 1, 0, "", -1},
        {"close on output 2", &Set_Genlock_Output_Format_PLL_Close, 1, 0, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_GENLOCK_ON_OFF = c.genlock;
        g.PS_PANEL_SCANMODE = c.scanmode;
        console.out.clear();
        take_trace();
        c.op(c.output, 0);
        EXPECT_EQ(console.out, c.printed);
        std::vector<std::string> w = take_writes();
        if (c.feedback < 0) {
            EXPECT_TRUE(w.empty());
            continue;
        }
        char feedback[32];
        std::snprintf(feedback, sizeof feedback, "W 00 46 1 %08X", c.feedback);
        EXPECT_EQ(w, (std::vector<std::string>{kBuildMarker, "W 00 45 1 00000000", feedback,
                                               "W 00 47 1 00000001", "W 00 44 1 00000001",
                                               "W 00 04 2 00001D49"}));
    }
}

// The switch counts as on for 2 as well as for 1. 0x4D becomes 0x45 because only bit 0x08 is
// cleared, the same bit that the output lock clears.
TEST_F(OutputFormatTest, GenlockLocksOutput2OnlyWhileOn) {
    g.PM_GENLOCK_ON_OFF = 0;
    Set_Genlock_Output_Format_PLL(1, 0);
    EXPECT_TRUE(take_writes().empty());
    g.PM_GENLOCK_ON_OFF = 2;
    board->chip().write(0x00, 0x4F, 1, 0x4D);
    Set_Genlock_Output_Format_PLL(1, 0);
    EXPECT_EQ(reg(0x00, 0x4F), 0x45);
    EXPECT_EQ(board->chip().stored(0x0C, 0x08, 2) & 0x1800, 0x1800u);
}

} // namespace
} // namespace c812
