#include "pipeline/output_timing.h"

#include "pipeline/output_sync.h"
#include "support/fake_chip.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

// Added to a channel 0 bank to reach channel 1's: 0x01 becomes 0x0C and 0x03 becomes 0x0E.
constexpr int kChannel1Offset = 11;

struct Reg {
    int bank, reg, width;
};

// The eight timing registers in the order they are written.
constexpr Reg kTiming[8] = {{0x01, 0x0A, 2}, {0x01, 0x0C, 2}, {0x01, 0x10, 1}, {0x01, 0x11, 1},
                            {0x03, 0x08, 2}, {0x03, 0x0A, 2}, {0x03, 0x0C, 2}, {0x03, 0x0E, 2}};
// Output 1's default 1080p60 raster in those registers.
constexpr std::uint32_t kDefaultTiming[8] = {2198, 1123, 21, 4, 192, 2112, 36, 1116};

class OutputTimingTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        // Mode 5 compares the two rates, so equal values let the outputs count as the same until a
        // test changes one.
        g.V_Rate_Buffer[0] = g.V_Rate_Buffer[1] = 60.0f;
        forget_output();
        board->clear_requests();
    }

    // The bank given is channel 0's, and the offset is added here. Registers in the shared bank
    // 0x00 must therefore be read with channel 0.
    std::uint32_t reg(int channel, Reg r) {
        return board->chip().stored(r.bank + channel * kChannel1Offset, r.reg, r.width);
    }
    std::uint32_t reg(int channel, int bank, int r, int width) {
        return reg(channel, Reg{bank, r, width});
    }
    // Plants a value directly in the chip, with the bank given as channel 0's just as in reg().
    void fill(int channel, int bank, int r, int width, std::uint32_t value) {
        board->chip().write(bank + channel * kChannel1Offset, r, width, value);
    }
    std::vector<std::uint32_t> timing(int channel) {
        std::vector<std::uint32_t> values;
        for (Reg r : kTiming)
            values.push_back(reg(channel, r));
        return values;
    }
    std::vector<sim::ChipRequest> writes() const {
        std::vector<sim::ChipRequest> w;
        std::copy_if(board->requests().begin(), board->requests().end(), std::back_inserter(w),
                     [](const sim::ChipRequest& r) { return r.kind == Kind::write; });
        return w;
    }
};

TEST_F(OutputTimingTest, ChannelOneCopyFollowsTheDisplayMode) {
    struct Case {
        int mode;
        std::vector<std::uint32_t> channel1_timing;
        std::uint32_t channel1_sync_mode;
        std::uint32_t channel1_start_up;
    };
    // 0x55 is none of the default timing values, so finding it afterwards means that the register
    // was not written.
    const std::vector<std::uint32_t> sentinel(8, 0x55);
    const std::vector<std::uint32_t> shared(std::begin(kDefaultTiming), std::end(kDefaultTiming));
    // Mode 0 clears channel 1's timing, modes 1, 3 and 4 give it the same raster as channel 0, and
    // mode 5 leaves both its timing and its sync mode alone. Its start-up register gets 0xF3 only
    // in modes 4 and 5.
    const Case cases[] = {
        {0, std::vector<std::uint32_t>(8, 0), 2, 0},
        {1, shared, 0x0A, 0},
        {3, shared, 0x0A, 0},
        {4, shared, 0x0A, 0xF3},
        {5, sentinel, 0x55, 0xF3}, // output 2 keeps its own timing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("display mode " + std::to_string(c.mode));
        for (Reg r : kTiming)
            fill(1, r.bank, r.reg, r.width, 0x55);
        // The sync mode is not among the eight timing registers, so it needs its own marker.
        fill(1, 0x01, 0x1C, 1, 0x55);
        g.PM_DISPLAY_MODE = c.mode;
        set_output();
        EXPECT_THAT(timing(0), ElementsAreArray(kDefaultTiming));
        EXPECT_EQ(timing(1), c.channel1_timing);
        EXPECT_EQ(reg(0, 0x01, 0x1C, 1), 2u);
        EXPECT_EQ(reg(1, 0x01, 0x1C, 1), c.channel1_sync_mode);
        EXPECT_EQ(reg(0, 0x01, 0x50, 1), 0xF3u);
        EXPECT_EQ(reg(1, 0x01, 0x50, 1), c.channel1_start_up);
    }
}

TEST_F(OutputTimingTest, SyncWidthsPolaritiesAndInterlacedActiveStart) {
    struct Case {
        int hs_w, hs_pol, vs_w, vs_pol, scanmode;
        std::uint32_t hsync, vsync, active_vstart;
    };
    // The horizontal width is stored as half minus one and the vertical width as minus one: 44
    // gives 21 and 5 gives 4. Polarity 0 adds 0x80 to the first and 0x10 to the second, so 44
    // becomes 0x80 + 0x15 = 0x95 and 5 becomes 0x14.
    const Case cases[] = {
        {44, 1, 5, 1, 0, 21, 4, 36},
        {44, 0, 5, 1, 0, 0x95, 4, 36},
        {44, 1, 5, 0, 0, 21, 0x14, 36},
        {44, 1, 10, 1, 1, 21, 9, 34}, // interlaced output starts two lines earlier
        {2, 0, 1, 0, 0, 0x80, 0x10, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hsync " << c.hs_w << "/" << c.hs_pol << " vsync "
                                          << c.vs_w << "/" << c.vs_pol << " scan " << c.scanmode);
        g.PS_PANEL_HS_W = c.hs_w;
        g.PS_PANEL_HS_POL = c.hs_pol;
        g.PS_PANEL_VS_W = c.vs_w;
        g.PS_PANEL_VS_POL = c.vs_pol;
        g.PS_PANEL_SCANMODE = c.scanmode;
        set_output();
        EXPECT_EQ(reg(0, 0x01, 0x10, 1), c.hsync);
        EXPECT_EQ(reg(0, 0x01, 0x11, 1), c.vsync);
        EXPECT_EQ(reg(0, 0x03, 0x0C, 2), c.active_vstart);
        // The end of the active area stays put even when an interlaced output moves its start from
        // 36 to 34.
        EXPECT_EQ(reg(0, 0x03, 0x0E, 2), 1116u);
    }
}

TEST_F(OutputTimingTest, OutputControlWords) {
    struct Case {
        const char* name;
        int mode, act_pol, freeze0, freeze1, split, genlock, p2_width;
        float rate2;
        std::uint32_t word0, word1;
    };
    // Freezing a channel takes 0x300 out of its own word only, and active polarity 0 adds 0x80 to
    // both. Channel 1's word has two more bits: 0x800 for split and 0x1000 while it follows output
    // 1. In mode 5 the 0x1000 bit needs equal outputs and genlock off, so a width of 1280 or a
    // rate of 59.94 turns 0x1321 into 0x321.
    const Case cases[] = {
        {"not frozen", 1, 1, 0, 0, 0, 0, 1920, 60.0f, 0x321, 0x1321},
        {"frozen channel 0", 1, 1, 1, 0, 0, 0, 1920, 60.0f, 0x21, 0x1321},
        {"active polarity 0", 1, 0, 0, 0, 0, 0, 1920, 60.0f, 0x3A1, 0x13A1},
        {"frozen channel 1", 0, 1, 0, 1, 0, 0, 1920, 60.0f, 0x321, 0x1021},
        {"split", 1, 1, 0, 0, 1, 0, 1920, 60.0f, 0x321, 0x1B21},
        {"dual output, same outputs", 5, 1, 0, 0, 0, 0, 1920, 60.0f, 0x321, 0x1321},
        {"dual output, same outputs, split", 5, 1, 0, 0, 1, 0, 1920, 60.0f, 0x321, 0x1B21},
        {"dual output, other width", 5, 1, 0, 0, 0, 0, 1280, 60.0f, 0x321, 0x321},
        {"dual output, other rate", 5, 1, 0, 0, 0, 0, 1920, 59.94f, 0x321, 0x321},
        {"dual output, genlock", 5, 1, 0, 0, 0, 1, 1920, 60.0f, 0x321, 0x321},
        {"other mode ignores a different output 2", 3, 1, 0, 0, 0, 0, 1280, 50.0f, 0x321, 0x1321},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_DISPLAY_MODE = c.mode;
        g.PS_PANEL_ACT_POL = c.act_pol;
        g.PM_FREEZE[0] = c.freeze0;
        g.PM_FREEZE[1] = c.freeze1;
        g.PM_SPLIT_OUTPUT = c.split;
        g.PM_GENLOCK_ON_OFF = c.genlock;
        g.P2_PANEL_ACT_HW = c.p2_width;
        g.V_Rate_Buffer[1] = c.rate2;
        set_output();
        EXPECT_EQ(reg(0, 0x01, 0x08, 2), c.word0);
        EXPECT_EQ(reg(1, 0x01, 0x08, 2), c.word1);
    }
}

TEST_F(OutputTimingTest, WritesEachTimingRegisterToBothCopiesBeforeTheControlWords) {
    g.PM_DISPLAY_MODE = 1;
    set_output();
    std::vector<sim::ChipRequest> expected;
    // The channel loop is the inner one, so both copies of a register are written before the next
    // register is started.
    for (int i = 0; i < 8; ++i)
        for (int channel : {0, 1})
            expected.push_back({Kind::write, kTiming[i].bank + channel * kChannel1Offset,
                                kTiming[i].reg, kTiming[i].width, kDefaultTiming[i], false});
    // After the 16 timing writes come control word, sync mode and start-up, each for channel 0
    // first, which makes 22 writes in total.
    for (sim::ChipRequest r : {sim::ChipRequest{Kind::write, 0x01, 0x08, 2, 0x321, false},
                               sim::ChipRequest{Kind::write, 0x0C, 0x08, 2, 0x1321, false},
                               sim::ChipRequest{Kind::write, 0x01, 0x1C, 1, 2, false},
                               sim::ChipRequest{Kind::write, 0x0C, 0x1C, 1, 0x0A, false},
                               sim::ChipRequest{Kind::write, 0x01, 0x50, 1, 0xF3, false},
                               sim::ChipRequest{Kind::write, 0x0C, 0x50, 1, 0, false}})
        expected.push_back(r);
    EXPECT_EQ(writes(), expected) << "display mode 1 does not touch the output lock";
}

TEST_F(OutputTimingTest, GenlockLeavesTheSyncModeAlone) {
    g.PM_DISPLAY_MODE = 1;
    g.PM_GENLOCK_ON_OFF = 1;
    // Both markers must survive, whereas without genlock set_output would store 2 and 0x0A here.
    fill(0, 0x01, 0x1C, 1, 0x55);
    fill(1, 0x01, 0x1C, 1, 0x55);
    set_output();
    EXPECT_EQ(reg(0, 0x01, 0x1C, 1), 0x55u);
    EXPECT_EQ(reg(1, 0x01, 0x1C, 1), 0x55u);
}

TEST_F(OutputTimingTest, SecondOutputTimingGoesToTheChannelOneCopyOnly) {
    g.PM_DISPLAY_MODE = 5;
    g.P2_PANEL_ACT_HW = 1280;
    g.P2_PANEL_HS_CYCL = 1650;
    g.P2_PANEL_HS_W = 40;
    g.P2_PANEL_ACT_HST = 260;
    g.P2_PANEL_VS_CYCL = 750;
    g.P2_PANEL_ACT_VW = 720;
    set_output_p2();
    // Both totals are stored less 2 (1650 gives 1648, 750 gives 748) and the sync width 40 as 40 /
    // 2 - 1 = 19. The active area ends at its start plus its size: 260 + 1280 = 1540 and 20 + 720
    // = 740.
    EXPECT_THAT(timing(1), ElementsAre(1648, 748, 19, 4, 260, 1540, 20, 740));
    EXPECT_EQ(reg(1, 0x01, 0x08, 2), 0x321u) << "output 2 differs in size";
    // These are channel 1's two timing banks, 0x01 + 11 and 0x03 + 11, so channel 0's copy stays
    // untouched.
    for (const sim::ChipRequest& w : writes())
        EXPECT_TRUE(w.bank == 0x0C || w.bank == 0x0E) << std::hex << w.bank;
}

TEST_F(OutputTimingTest, SecondOutputWithoutActiveWidthOnlyGetsItsControlWord) {
    g.PM_DISPLAY_MODE = 5;
    // A width of 0 skips the eight timing writes and the start-up. It also differs from output 1's
    // width, so the control word has no 0x1000 bit.
    g.P2_PANEL_ACT_HW = 0;
    set_output_p2();
    EXPECT_THAT(writes(), ElementsAre(sim::ChipRequest{Kind::write, 0x0C, 0x08, 2, 0x321, false}));
}

TEST_F(OutputTimingTest, OutputLockInDualOutputMode) {
    struct Case {
        const char* name;
        int mode, genlock, p2_height;
        float rate2;
        bool from_locked; // before: locked 0x1321 / 0x40, unlocked 0x0321 / 0x48
        std::uint32_t control1, routing;
    };
    // Locking sets 0x1000 in channel 1's control word and clears 0x08 in the shared routing
    // register, and unlocking does the reverse. The genlock row has unequal heights but stays
    // locked, because the function leaves both registers alone in that case.
    const Case cases[] = {
        {"same outputs lock", 5, 0, 1080, 60.0f, false, 0x1321, 0x40},
        {"other rate unlocks", 5, 0, 1080, 59.94f, true, 0x0321, 0x48},
        {"other height unlocks", 5, 0, 720, 60.0f, true, 0x0321, 0x48},
        {"genlock leaves it", 5, 1, 720, 60.0f, true, 0x1321, 0x40},
        {"other display mode leaves it", 1, 0, 720, 60.0f, false, 0x0321, 0x48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_DISPLAY_MODE = c.mode;
        g.PM_GENLOCK_ON_OFF = c.genlock;
        g.P2_PANEL_ACT_VW = c.p2_height;
        g.V_Rate_Buffer[1] = c.rate2;
        // Rows that expect a change start from the opposite state, so a call that did nothing
        // would be noticed.
        fill(1, 0x01, 0x08, 2, c.from_locked ? 0x1321 : 0x0321);
        fill(0, 0x00, 0x4F, 1, c.from_locked ? 0x40 : 0x48);
        Set_CHA_CHB_Sync_II();
        EXPECT_EQ(reg(1, 0x01, 0x08, 2), c.control1);
        EXPECT_EQ(reg(0, 0x00, 0x4F, 1), c.routing);
    }
}

// Records every write with the program time it was made at.
class OutputClockTest : public OutputTimingTest {
  protected:
    struct TimedWrite {
        int bank, reg;
        std::uint32_t value;
        std::int64_t at_us;
        bool operator==(const TimedWrite&) const = default;
    };

    void SetUp() override {
        OutputTimingTest::SetUp();
        // The width is ignored; the log is about order, value and time. The clock is read inside
        // the callback, so the time is that of the write and not of the later check.
        chip.on_write = [this](int bank, int reg, int, std::uint32_t value) {
            log.push_back({bank, reg, value, clock.now_us()});
        };
        // The base setup ran against the simulated board, so the fake chip has to be put in its
        // place and opened again.
        use_devices(chip);
        open_chip();
        // Opening the chip may write registers too, and those must not appear in a test's expected
        // list.
        log.clear();
    }

    FakeChip chip;
    std::vector<TimedWrite> log;
};

TEST_F(OutputClockTest, FirstOutputPllThenInputPllScanModeAndStartUp) {
    struct Case {
        int scanmode;
        std::uint32_t before, after;
    };
    // Register 0x22 is changed by read and write, touching only the bits 0x09: progressive clears
    // them (0xFF to 0xF6) and interlaced sets them (0x60 to 0x69).
    for (Case c : {Case{0, 0xFF, 0xF6}, Case{1, 0x60, 0x69}}) {
        SCOPED_TRACE(c.scanmode);
        chip.store(0x01, 0x22, 1, c.before);
        g.PS_PANEL_SCANMODE = c.scanmode;
        // Later times are compared relative to this one, because the clock runs on from one row to
        // the next.
        std::int64_t t = clock.now_us();
        log.clear();
        console.out.clear();
        set_clock();
        // The first four writes share one time, then a 10 ms wait comes before the input PLL and
        // the scan mode. The start-up register is raised in steps, 0xC0, 0xC1 and 0xC3, each 10 ms
        // after the last.
        EXPECT_THAT(log, ElementsAre(TimedWrite{0x00, 0x45, 1, t}, TimedWrite{0x00, 0x46, 44, t},
                                     TimedWrite{0x00, 0x47, 1, t}, TimedWrite{0x00, 0x44, 1, t},
                                     TimedWrite{0x00, 0x42, 1, t + 10000},
                                     TimedWrite{0x00, 0x43, 17, t + 10000},
                                     TimedWrite{0x01, 0x22, c.after, t + 10000},
                                     TimedWrite{0x01, 0x50, 0xC0, t + 10000},
                                     TimedWrite{0x01, 0x50, 0xC1, t + 20000},
                                     TimedWrite{0x01, 0x50, 0xC3, t + 30000}));
        // One more 10 ms wait follows the last start-up step, so the call takes four waits, or 40
        // ms.
        EXPECT_EQ(clock.now_us(), t + 40000);
        EXPECT_EQ(console.out, "Set clock.\r\nSet clock over.\r\n");
    }
}

TEST_F(OutputClockTest, SecondOutputPllInDualOutputMode) {
    struct Case {
        int dual_input, scanmode;
        std::uint32_t routing, scan_bits;
    };
    g.PM_DISPLAY_MODE = 5;
    chip.store(0x01, 0x22, 1, 0x66); // channel 0's value is the base
    // A dual input takes 0x08 out of the routing value (0x4D to 0x45). Interlaced scan adds 0x09
    // to channel 0's 0x66 to give 0x6F, and the result is written to channel 1's register, so the
    // base is still 0x66 for the second row.
    for (Case c : {Case{0, 0, 0x4D, 0x66}, Case{1, 1, 0x45, 0x6F}}) {
        SCOPED_TRACE(c.dual_input);
        g.PM_DUAL_INPUT = c.dual_input;
        g.P2_PANEL_SCANMODE = c.scanmode;
        std::int64_t t = clock.now_us();
        log.clear();
        set_clock_p2();
        // Register 0x4B is written twice, with 2 before the other PLL registers and with 0x21
        // after them; the 10 ms wait starts only after the second write.
        EXPECT_THAT(log,
                    ElementsAre(TimedWrite{0x00, 0x4B, 2, t}, TimedWrite{0x00, 0x4F, c.routing, t},
                                TimedWrite{0x00, 0x4C, 1, t}, TimedWrite{0x00, 0x4D, 43, t},
                                TimedWrite{0x00, 0x4E, 0, t}, TimedWrite{0x00, 0x4B, 0x21, t},
                                TimedWrite{0x0C, 0x22, c.scan_bits, t + 10000},
                                TimedWrite{0x0C, 0x50, 0xF0, t + 10000},
                                TimedWrite{0x0C, 0x50, 0xF1, t + 20000},
                                TimedWrite{0x0C, 0x50, 0xF3, t + 30000}));
        EXPECT_EQ(clock.now_us(), t + 40000);
    }
}

TEST_F(OutputClockTest, SecondOutputPllShutDownOutsideDualOutputMode) {
    g.PM_DISPLAY_MODE = 1;
    // Starts with both scan bits set, so the 0 expected below is a real change.
    chip.store(0x0C, 0x22, 1, 0x09);
    std::int64_t t = clock.now_us();
    set_clock_p2();
    EXPECT_THAT(log, ElementsAre(TimedWrite{0x00, 0x4B, 0, t}, TimedWrite{0x00, 0x4F, 4, t},
                                 TimedWrite{0x0C, 0x22, 0, t}));
    // Shutting down has no waits and no start-up steps, so the clock must not move.
    EXPECT_EQ(clock.now_us(), t);
}

} // namespace
} // namespace c812::test
