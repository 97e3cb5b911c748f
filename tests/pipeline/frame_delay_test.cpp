/*
 * Checks the delay that set_flddly works out for an input channel and stores in register 0x1E, in
 * bank 0x01 for channel 0 and bank 0x0C for channel 1. The fixture loads input timings and rates
 * into the globals in g, a test alters some of them, and the result is read back from the
 * simulated chip. Since g and the chip keep their state between calls, the large table rebuilds
 * both before each row. Rows with a missing rate, line count or clock expect the fallback value 2.
 */
#include "pipeline/frame_delay.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace c812::test {
namespace {

using Kind = sim::ChipRequest::Kind;

class FrameDelayTest : public SimFixture {
  protected:
    void SetUp() override { prepare(); }

    // Fresh state: default outputs at 60 Hz, both channels fed 1080p60.
    void prepare() {
        reset();
        open_chip();
        write_defaults();
        g.V_Rate_Buffer[0] = g.V_Rate_Buffer[1] = 60.0f;
        for (int c : {0, 1})
            input_1080p60(c);
        // Drops the requests made by the setup itself, so writes() starts from an empty list.
        board->clear_requests();
    }

    static void input_1080p60(int c) {
        g.PI_FV[c] = 6000;
        g.PI_VTOTAL[c] = 1125;
        g.PI_ACT_VST[c] = 41;
        g.PI_ACT_VW[c] = 1080;
        g.PI_SCAN_MODE[c] = 0;
    }

    // Reads are left out, so a comparison with one exact write holds however many registers
    // set_flddly reads.
    std::vector<sim::ChipRequest> writes() const {
        std::vector<sim::ChipRequest> w;
        std::copy_if(board->requests().begin(), board->requests().end(), std::back_inserter(w),
                     [](const sim::ChipRequest& r) { return r.kind == Kind::write; });
        return w;
    }
};

TEST_F(FrameDelayTest, DelayOfChannelZeroOnOutputOne) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::uint32_t delay;
    };
    // The field step is added whole for an interlaced input: 14 + 0x10 (16) gives 30, and 14 +
    // 0x20 (32) gives 46.
    const Case cases[] = {
        {"same timing in and out", [] {}, 14},
        {"720p60 input",
         [] {
             g.PI_VTOTAL[0] = 750;
             g.PI_ACT_VST[0] = 25;
             g.PI_ACT_VW[0] = 720;
         },
         14},
        {"50 Hz input lags", [] { g.PI_FV[0] = 5000; }, 42},
        {"interlaced input, field step 0x10",
         [] {
             g.PI_SCAN_MODE[0] = 1;
             g.PI_VTOTAL[0] = 562;
             g.PI_ACT_VST[0] = 20;
             g.PI_ACT_VW[0] = 540;
             write_C812(0x090C01, 0x10, 0);
         },
         30},
        {"interlaced input, field step 0x20",
         [] {
             g.PI_SCAN_MODE[0] = 1;
             g.PI_VTOTAL[0] = 562;
             g.PI_ACT_VST[0] = 20;
             g.PI_ACT_VW[0] = 540;
             write_C812(0x090C01, 0x20, 0);
         },
         46},
        {"field step ignored for a progressive input", [] { write_C812(0x090C01, 0x20, 0); }, 14},
        {"lag beyond the limit", [] { g.PI_FV[0] = 2400; }, 2},
        {"raster too short for the minimum",
         [] {
             g.PS_PANEL_VS_CYCL = 30;
             g.PS_PANEL_ACT_VST = 5;
             g.PS_PANEL_ACT_VW = 20;
         },
         2},
        {"no input rate", [] { g.PI_FV[0] = 0; }, 2},
        {"no input lines", [] { g.PI_VTOTAL[0] = 0; }, 2},
        {"no output rate chosen", [] { g.V_Rate_Buffer[0] = 0.0f; }, 2},
        {"no output lines", [] { g.PS_PANEL_VS_CYCL = 0; }, 2},
        {"no pixel clock", [] { g.PS_REG_POFBDIV = 0; }, 2},
        {"reference divider code -1", [] { g.PS_REG_POREFDIV = -1; }, 2},
        {"output 2's record is not used", [] { g.P2_REG_POFBDIV = -1; }, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row changes only what it names, so without this a zero rate from one row would carry
        // over into the next.
        prepare();
        c.setup();
        // Some rows write the field step register in their setup, and that extra write would fail
        // the one-write check below.
        board->clear_requests();
        set_flddly(0, 0);
        EXPECT_EQ(board->chip().stored(0x01, 0x1E, 1), c.delay);
        EXPECT_THAT(writes(), ::testing::ElementsAre(
                                  sim::ChipRequest{Kind::write, 0x01, 0x1E, 1, c.delay, false}));
    }
}

TEST_F(FrameDelayTest, OutputAndRateFollowTheSecondOutputFlagAndDisplayMode) {
    struct Case {
        const char* name;
        int mode, second;
        std::uint32_t delay;
    };
    // Output 1 at 60 Hz starts its active area on line 41, output 2 at 50 Hz
    // on line 25.
    const Case cases[] = {
        {"second output in dual-output mode", 5, 1, 15},
        {"first output in dual-output mode", 5, 0, 14},
        {"the flag counts only in dual-output mode", 4, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_DISPLAY_MODE = c.mode;
        // Only the row with mode 5 and the flag set takes this rate and output 2's raster, which
        // moves the delay from 14 to 15.
        g.V_Rate_Buffer[1] = 50.0f;
        set_flddly(c.second, 1);
        EXPECT_EQ(board->chip().stored(0x0C, 0x1E, 1), c.delay);
    }
}

TEST_F(FrameDelayTest, ChannelOutsideZeroAndOneActsOnChannelZero) {
    // Channel 1 without a rate would give 2, so the 14 expected below shows that channel 0's
    // timing was used.
    g.PI_FV[1] = 0;
    // For channel 1 this address lands in bank 0x0C, register 0x1E, where 0x55 must survive the
    // call.
    write_C812(0x011E01, 0x55, 1);
    set_flddly(0, 7);
    EXPECT_EQ(board->chip().stored(0x01, 0x1E, 1), 14u);
    EXPECT_EQ(board->chip().stored(0x0C, 0x1E, 1), 0x55u);
}

} // namespace
} // namespace c812::test
