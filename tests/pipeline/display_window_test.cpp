/*
 * Checks the register traffic that the single, dual-input and dual-output window setters produce
 * on a simulated chip. Tests prepare globals and registers, call a setter through one of the thin
 * wrappers, then compare the final register contents or the ordered log of requests. The log
 * matters because starts and widths are swept step by step and one call can write a register more
 * than once. Globals and chip contents persist between the calls of one test, so table loops
 * either start afresh, set what they depend on in each row, or compare final values only.
 */
#include "pipeline/display_window.h"

#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

// The width counts bytes: 2 for a 16-bit register, 4 for a memory address. Rows are filled by
// position, so the field order is part of the tables' meaning.
struct RegisterCase {
    int bank, reg, width;
    std::uint32_t value;
};

// Bank numbers of the two channels' copies.
constexpr int kCapture[2] = {0x07, 0x12};
// Indexed by channel like kCapture; in both arrays channel 1's bank is channel 0's plus 11.
constexpr int kDisplay[2] = {0x04, 0x0F};

// The order matches the setters' arguments: input start and size horizontally, then vertically,
// then the same for the output. Brace lists rely on it, and since the members are all int, a
// reordering would still compile and swap values silently.
struct Window {
    int ihst, ihw, ivst, ivw, ohst, ohw, ovst, ovw;
};

constexpr Window k1080Full = {0, 1920, 0, 1080, 0, 1920, 0, 1080};

class DisplayWindowTest : public SimFixture {
  protected:
    void SetUp() override { fresh(); }

    // 1920 x 1080 panels (first active pixel 192, line total 2200) and an
    // identified 1080-line picture on both channels.
    void fresh() {
        reset();
        open_chip();
        write_defaults();
        // Both channels get the same geometry, so a test that has to tell them apart overrides one
        // channel's values itself, as the frozen dual-input test does for channel 1.
        for (int c = 0; c < 2; ++c) {
            g.PI_ACT_HST[c] = 192;
            g.PI_ACT_VST[c] = 41;
            g.PI_ACT_VW[c] = 1080;
            // Keeping the stored height equal to the measured one leaves out the height correction
            // for a picture shorter than its stored window; DisplayHeight sets the two apart on
            // purpose.
            g.PM_IWIN_VW[c] = 1080;
            g.PM_SIGMODE[c] = 11;
        }
        // Must come last: the exact write lists in the tests would otherwise include the requests
        // made during this setup.
        board->clear_requests();
    }

    void single(int channel, const Window& w) {
        set_display_window(channel, w.ihst, w.ihw, w.ivst, w.ivw, w.ohst, w.ohw, w.ovst, w.ovw);
    }
    void dual_in(int channel, const Window& w, int dual_width) {
        set_display_window_Dual_In(channel, w.ihst, w.ihw, w.ivst, w.ivw, w.ohst, w.ohw, w.ovst,
                                   w.ovw, dual_width);
    }
    void dual_out(int channel, const Window& w, int dual_width) {
        set_display_window_Dual_In_Dual_Out(channel, w.ihst, w.ihw, w.ivst, w.ivw, w.ohst, w.ohw,
                                            w.ovst, w.ovw, dual_width);
    }

    // Shows only what a register holds at the end. Use written() or write_position() where
    // intermediate values or order count.
    std::uint32_t reg(int bank, int r, int width) const {
        return board->chip().stored(bank, r, width);
    }

    // Uses EXPECT rather than ASSERT, so one run reports every mismatching register. The bank and
    // register are printed in hex to match the tables.
    void expect_registers(const std::vector<RegisterCase>& cases) const {
        for (const RegisterCase& r : cases)
            EXPECT_EQ(reg(r.bank, r.reg, r.width), r.value)
                << std::hex << "bank " << r.bank << " reg " << r.reg;
    }

    // Values written to one register, in order.
    std::vector<std::uint32_t> written(int bank, int r) const {
        // Reads are skipped and the access width is not compared, so the list holds values alone,
        // including repeated ones.
        std::vector<std::uint32_t> values;
        for (const sim::ChipRequest& q : board->requests())
            if (q.kind == Kind::write && q.bank == bank && q.reg == r)
                values.push_back(q.value);
        return values;
    }

    // Position in the requests of the first write to a register with that
    // value (any value: -1), or -1 if there is none.
    int write_position(int bank, int r, std::int64_t value = -1) const {
        // The wanted value is 64 bits wide so that -1 stays distinct from every 32-bit register
        // value. A missing write gives -1 and therefore compares as earlier than a write that is
        // present.
        const auto& requests = board->requests();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const sim::ChipRequest& q = requests[i];
            if (q.kind == Kind::write && q.bank == bank && q.reg == r &&
                (value < 0 || q.value == value))
                return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(DisplayWindowTest, HorizontalScalerRatioEnableAndFilterFollowTheWidths) {
    struct Case {
        const char* name;
        int channel, ihw, ohw;
        std::uint32_t up_ratio, up_enable, down_ratio, down_enable;
        // Horizontal results of the two filter writes. In the commands, bit 0 marks the horizontal
        // pass, bit 1 down-scaling and bit 2 channel 1: 0x83 is horizontal down-scaling on channel
        // 0, and 0x87 the same on channel 1.
        std::uint32_t filter_set, command;
    };
    // The ratio is (smaller - 1) x 65536 / (larger - 1) + 1. It goes to the display bank when
    // enlarging and to the capture bank when reducing, and the other direction stays at 0. Set 46
    // is the one expected when nothing is reduced.
    const Case cases[] = {
        // (719 x 65536) / 1919 + 1
        {"720 to 1920", 0, 720, 1920, 24555, 0x47, 0, 0, 46, 0x81},
        // (1279 x 65536) / 1919 + 1; HR 0.667
        {"1920 to 1280", 0, 1920, 1280, 0, 0, 43680, 0x47, 12, 0x83},
        {"1920 to 1280 on channel 1", 1, 1920, 1280, 0, 0, 43680, 0x47, 12, 0x87},
        // HR 0.9375, below the last horizontal threshold 0.95
        {"1920 to 1800", 0, 1920, 1800, 0, 0, 61438, 0x47, 32, 0x83},
        {"equal widths", 0, 1920, 1920, 0, 0, 0, 0, 46, 0x81},
        // (1 x 65536) / 8193 + 1 = 8 is too small a ratio to program
        {"ratio of 9 or less", 0, 2, 8194, 0, 0x47, 0, 0, 46, 0x81},
        {"one pixel wide input", 0, 1, 1920, 0, 0x47, 0, 0, 46, 0x81},
        // No divisor for the ratio: an empty input has no ratio and scales nothing.
        {"empty input to one pixel", 0, 0, 1, 0, 0, 0, 0, 46, 0x81},
        {"empty windows", 1, 0, 0, 0, 0, 0, 0, 46, 0x85},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Starting afresh matters for the rows that expect ratio 0 together with enable 0x47: a
        // ratio left by the previous row could otherwise show up there.
        fresh();
        // Equal heights keep the vertical scaler idle, which fixes the second filter write at 46
        // and the second command at 0x80 plus the channel bit.
        single(t.channel, {0, t.ihw, 0, 1080, 0, t.ohw, 0, 1080});
        const int c = t.channel;
        expect_registers({{kDisplay[c], 0x41, 2, t.up_ratio},
                          {kDisplay[c], 0x3E, 1, t.up_enable},
                          {kCapture[c], 0x47, 2, t.down_ratio},
                          {kCapture[c], 0x44, 1, t.down_enable}});
        EXPECT_THAT(written(0x00, 0x7C), ElementsAre(t.filter_set, 46u));
        EXPECT_THAT(written(0x00, 0x7D), ElementsAre(t.command, 0x80u + 4 * c));
    }
}

TEST_F(DisplayWindowTest, VerticalScalerComparesFrameLines) {
    struct Case {
        const char* name;
        int channel, display_mode, ivw, scan_mode, ovw;
        std::uint32_t up_ratio, up_enable, down_ratio, down_enable;
        std::uint32_t filter_set, command;
    };
    // Interlaced input counts double: with scan mode 1, 540 field lines are 1080 frame lines,
    // equal to the output, so neither scaler is enabled. Enlarging on the second output expects
    // enable 3 where the first output has 0x47.
    const Case cases[] = {
        // (719 x 65536) / 1079 + 1; VR 0.667
        {"1080 to 720", 0, 1, 1080, 0, 720, 0, 0, 43671, 0x47, 8, 0x82},
        {"540 fields to 1080", 0, 1, 540, 1, 1080, 0, 0, 0, 0, 46, 0x80},
        {"720 to 1080", 0, 1, 720, 0, 1080, 43671, 0x47, 0, 0, 46, 0x80},
        {"720 to 1080 on the second output", 1, 5, 720, 0, 1080, 43671, 3, 0, 0, 46, 0x84},
        // VR 0.926: the vertical table's last threshold is 1.0 (set 33)
        {"1080 to 1000", 0, 1, 1080, 0, 1000, 0, 0, 60677, 0x47, 33, 0x82},
        {"1080 to 1079", 0, 1, 1080, 0, 1079, 0, 0, 65476, 0x47, 33, 0x82},
        {"empty input to one line", 0, 1, 0, 0, 1, 0, 0, 0, 0, 46, 0x80},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        fresh();
        g.PM_DISPLAY_MODE = t.display_mode;
        g.PI_SCAN_MODE[t.channel] = t.scan_mode;
        single(t.channel, {0, 1920, 0, t.ivw, 0, 1920, 0, t.ovw});
        const int c = t.channel;
        expect_registers({{kDisplay[c], 0x46, 2, t.up_ratio},
                          {kDisplay[c], 0x43, 1, t.up_enable},
                          {kCapture[c], 0x4C, 2, t.down_ratio},
                          {kCapture[c], 0x49, 1, t.down_enable}});
        // The horizontal pass comes first and is idle at 1920 to 1920, so the row's own filter set
        // and command are the second entries here.
        EXPECT_THAT(written(0x00, 0x7C), ElementsAre(46u, t.filter_set));
        EXPECT_THAT(written(0x00, 0x7D), ElementsAre(0x81u + 4 * c, t.command));
    }
}

TEST_F(DisplayWindowTest, CaptureWindowStartsAtTheMeasuredPictureAndFreezes) {
    // Each offset has its own value, so a dropped or doubled one shows in the sums: the horizontal
    // start is 192 + 2 + 10 + 3 = 207, and the vertical one 1 + 41 + 2 x 5 = 52.
    const Window w = {10, 1920, 5, 540, 0, 1280, 0, 1080};
    // The deduced return type is a value, not a reference, so the first run's list survives the
    // second run clearing the log.
    auto program = [&](int freeze) {
        fresh();
        g.PM_IACTHST[0] = 2;
        g.PM_IACTVST[0] = 1;
        g.PI_SCAN_MODE[0] = 1;
        g.PI_ACT_VW[0] = 540;
        g.PM_FREEZE[0] = freeze;
        single(0, w);
        return board->requests();
    };
    const auto live = program(0);
    expect_registers({
        {0x07, 0x18, 2, 192 + 2 + 10 + 3},
        {0x07, 0x1A, 2, 1280},           // the smaller of the two widths
        {0x07, 0x1C, 2, 1 + 41 + 2 * 5}, // the window start in frame lines
        {0x07, 0x1E, 2, 540 + 6},        // the whole measured height
    });
    const auto frozen = program(1);
    // Freezing is expressed as a capture width of 0.
    EXPECT_EQ(reg(0x07, 0x1A, 2), 0u);
    // Everything else is programmed as before.
    ASSERT_EQ(frozen.size(), live.size());
    // The equal sizes asserted above keep frozen[i] in range. Comparing by index also proves that
    // freezing neither adds, drops nor reorders requests.
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (!(live[i].bank == 0x07 && live[i].reg == 0x1A)) {
            EXPECT_EQ(frozen[i], live[i]) << "request " << i;
        }
    }
}

TEST_F(DisplayWindowTest, DisplayStartMovesOneUnitPerWrite) {
    struct Case {
        const char* name;
        std::uint32_t current;
        int target;
        std::vector<std::uint32_t> writes;
    };
    // A sweep begins by writing the current value again, so an unchanged target still costs one
    // write. Below zero the value wraps in 16 bits: -1 is 0xFFFF and -2 is 0xFFFE.
    const Case cases[] = {
        {"down", 100, 96, {100, 99, 98, 97, 96}},
        {"up", 3, 5, {3, 4, 5}},
        {"unchanged", 96, 96, {96}},
        {"through zero", 1, -2, {1, 0, 0xFFFF, 0xFFFE}},
        // A negative start reads back as its 16-bit pattern and is not swept again.
        {"negative, unchanged", 0xFFFF, -1, {0xFFFF}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Seeds the sweep's starting point directly in the chip; clearing the log afterwards keeps
        // this write out of the expected list.
        board->chip().write(0x04, 0x08, 2, t.current);
        board->clear_requests();
        // The setter adds the first active pixel, 192, to the output start, so it is subtracted
        // here to make the register end at the target: 96 needs a start of -96.
        single(0, {0, 1920, 0, 1080, t.target - 192, 1920, 0, 1080});
        EXPECT_THAT(written(0x04, 0x08), ElementsAreArray(t.writes));
    }
}

TEST_F(DisplayWindowTest, DisplayWidthIsCutWhereTheScaledLineWouldPassTheLineEnd) {
    struct Case {
        const char* name;
        int ohst, ihw, ohw;
        std::uint32_t width;
    };
    // The limit is 2200 - 5 = 2195 and applies to the line as shown, while the register counts
    // pixels before enlargement. The excess is therefore divided by the scale and rounded up: 17 /
    // 2.667 = 6.4 becomes 7, and 720 - 7 = 713.
    const Case cases[] = {
        // 192 + 80 + 720 x 2.667 = 2192 ends before 2200 - 5
        {"fits", 80, 720, 1920, 720},
        // 192 + 100 + 720 x 2.667 = 2212: 17 pixels too far, 6.4 memory pixels, so 7
        {"cut to the last whole pixel", 100, 720, 1920, 713},
        {"one to one", 100, 1920, 1920, 1920 - 17},
        // An empty output window starting past the line end has nothing to cut.
        {"empty output window", 3000, 720, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        fresh();
        single(0, {0, t.ihw, 0, 1080, t.ohst, t.ohw, 0, 1080});
        EXPECT_EQ(reg(0x04, 0x0A, 2), t.width);
    }
    fresh();
    // With the register already at 720, the uncut width costs one write of 720. The cut then
    // starts its own sweep at 720 and goes down to 713, which explains the doubled first value.
    board->chip().write(0x04, 0x0A, 2, 720);
    single(0, {0, 720, 0, 1080, 100, 1920, 0, 1080});
    EXPECT_THAT(written(0x04, 0x0A),
                ElementsAre(720u, 720u, 719u, 718u, 717u, 716u, 715u, 714u, 713u))
        << "the cut width is stepped to as well";
}

TEST_F(DisplayWindowTest, DisplayHeight) {
    struct Case {
        const char* name;
        // The measured height goes to PI_ACT_VW and the stored one to PM_IWIN_VW; a sigmode of -1
        // stands for no signal.
        int channel, display_mode, ivw, ovw, measured, stored, sigmode;
        std::uint32_t height;
    };
    // Without correction the register holds the output height plus 1. Enlarging on the first
    // output with a signal gives plus 3, after limiting the height to the panel: 1200 becomes 1080
    // + 3. In the first row q is 43671, and 999 x 43671 / 65536 = 665, plus 3 is 668.
    const Case cases[] = {
        // q = (719 x 65536) / 1079 + 1, then (999 x q) / 65536 + 3
        {"stored window taller than the picture", 0, 1, 1080, 720, 1000, 1080, 11, 668},
        {"picture as tall as the window", 0, 1, 1080, 720, 1080, 1080, 11, 721},
        {"no signal", 0, 1, 1080, 720, 1000, 1080, -1, 721},
        {"up-scaled", 0, 1, 720, 1080, 1080, 1080, 11, 1083},
        {"up-scaled past the panel", 0, 1, 720, 1200, 1080, 1080, 11, 1083},
        {"up-scaled without signal", 0, 1, 720, 1080, 1080, 1080, -1, 1081},
        {"up-scaled on the second output", 1, 5, 720, 1080, 1080, 1080, 11, 1081},
        {"not scaled", 0, 1, 1080, 1080, 1080, 1080, 11, 1081},
        // One stored line leaves the ratio without a divisor.
        {"one stored line", 0, 1, 1, 0, 0, 1, 11, 3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        fresh();
        g.PM_DISPLAY_MODE = t.display_mode;
        g.PI_ACT_VW[t.channel] = t.measured;
        g.PM_IWIN_VW[t.channel] = t.stored;
        g.PM_SIGMODE[t.channel] = t.sigmode;
        single(t.channel, {0, 1920, 0, t.ivw, 0, 1920, 0, t.ovw});
        EXPECT_EQ(reg(kDisplay[t.channel], 0x0E, 2), t.height);
    }
}

TEST_F(DisplayWindowTest, DisplayStartOnEachOutput) {
    struct Case {
        const char* name;
        int channel, display_mode, ivw;
        std::uint32_t vstart;
    };
    // Enlarging moves the start two lines earlier, from -4 to -6. The second output counts from 25
    // instead of the measured 41 and adds the two lines back, so both of its rows end at 31.
    const Case cases[] = {
        {"first output", 0, 1, 1080, 10 + 41 - 4},
        {"first output, up-scaled", 0, 1, 720, 10 + 41 - 6},
        {"channel 1 on the first output, up-scaled", 1, 3, 720, 10 + 41 - 6},
        {"second output", 1, 5, 1080, 10 + 25 - 4},
        {"second output, up-scaled", 1, 5, 720, 10 + 25 - 6 + 2},
    };
    // Starts are left where the previous row put them; only the final register values are
    // compared, so the length of the sweep does not matter.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        g.PM_DISPLAY_MODE = t.display_mode;
        single(t.channel, {0, 1920, 0, t.ivw, 50, 1920, 10, 1080});
        expect_registers(
            {{kDisplay[t.channel], 0x08, 2, 192 + 50}, {kDisplay[t.channel], 0x0C, 2, t.vstart}});
    }
}

TEST_F(DisplayWindowTest, ChannelOutOfRangeUsesChannel0sBanksAndNoPanel) {
    // Mode 5 brings the second output into play, which makes the absence of writes to bank 0x0F a
    // real check.
    g.PM_DISPLAY_MODE = 5;
    single(2, k1080Full);
    EXPECT_EQ(reg(0x04, 0x0A, 2), 0u) << "no panel width for this channel";
    EXPECT_EQ(write_position(0x0F, 0x0A), -1);
    EXPECT_THAT(written(0x00, 0x7D), ElementsAre(0x81u, 0x80u));
}

TEST_F(DisplayWindowTest, SharpnessFollowsTheWindowsScaling) {
    single(0, {0, 1920, 0, 1080, 0, 1280, 0, 1080});
    // The level follows the output to input ratio, 1280 / 1920; the split-output test expects
    // level 2 at 0.5.
    EXPECT_EQ(g.Sharpness_H_Compensate[0], 1) << "0.667 horizontally";
    EXPECT_GT(write_position(0x04, 0x10), write_position(0x04, 0x0E))
        << "the sharpness filters come after the window";
}

// Dual input on one output: one picture of full width, both channel banks.

TEST_F(DisplayWindowTest, DualInputDownscaledOnChannel0) {
    dual_in(0, {0, 3840, 0, 1080, 0, 1920, 0, 1080}, 3840);
    // Read address registers 0x08 to 0x14 hold buffers 3, 0, 1, 2, while write registers 0x18 to
    // 0x24 hold 0, 1, 2, 3, so each read slot is one buffer behind its write slot. Channel 1
    // writes the right half: 960 pixels of 4 bytes put it 0xF00 into each line.
    expect_registers({
        {0x07, 0x18, 2, 192 + 4},
        {0x12, 0x18, 2, 192 + 8},
        // Half of 1920 x 3840 / 3840 each.
        {0x07, 0x1A, 2, 960},
        {0x12, 0x1A, 2, 960},
        {0x07, 0x1C, 2, 41 + 1},
        {0x12, 0x1C, 2, 41 + 1},
        {0x07, 0x1E, 2, 1080 + 13},
        {0x12, 0x1E, 2, 1080 + 13},
        {0x04, 0x08, 2, 192},
        {0x0F, 0x08, 2, 192},
        // Channel 1's display copy is used only when the build is for channel 1.
        {0x04, 0x0A, 2, 1920},
        {0x0F, 0x0A, 2, 0},
        {0x04, 0x0C, 2, 41 - 4},
        {0x0F, 0x0C, 2, 41 - 4},
        {0x0B, 0x08, 4, 0x6C00000},
        {0x0B, 0x0C, 4, 0},
        {0x0B, 0x10, 4, 0x2400000},
        {0x0B, 0x14, 4, 0x4800000},
        {0x16, 0x18, 4, 0xF00},
        {0x16, 0x1C, 4, 0x2400F00},
        {0x16, 0x20, 4, 0x4800F00},
        {0x16, 0x24, 4, 0x6C00F00},
        // (1919 x 65536) / 3839 + 1
        {0x07, 0x47, 2, 32760},
        {0x12, 0x47, 2, 32760},
        {0x04, 0x41, 2, 0},
        {0x0F, 0x41, 2, 0},
        {0x07, 0x44, 1, 0x47},
        {0x12, 0x44, 1, 0x47},
        {0x04, 0x3E, 1, 0},
        {0x0F, 0x3E, 1, 0},
        {0x04, 0x0E, 2, 1081},
        {0x0F, 0x0E, 2, 1081},
    });
    // The filter set is loaded once per direction, then a command is issued for channel 0 and one
    // for channel 1.
    EXPECT_THAT(written(0x00, 0x7C), ElementsAre(6u, 46u));
    EXPECT_THAT(written(0x00, 0x7D), ElementsAre(0x83u, 0x87u, 0x80u, 0x84u));
    // Each value goes to channel 0's bank and then to channel 1's.
    std::vector<std::pair<int, int>> order;
    // Eight entries cover the four capture registers in both banks; later writes are left out of
    // the order check.
    for (const sim::ChipRequest& q : board->requests())
        if (q.kind == Kind::write && order.size() < 8)
            order.emplace_back(q.bank, q.reg);
    EXPECT_THAT(order,
                ElementsAre(std::pair{0x07, 0x18}, std::pair{0x12, 0x18}, std::pair{0x07, 0x1A},
                            std::pair{0x12, 0x1A}, std::pair{0x07, 0x1C}, std::pair{0x12, 0x1C},
                            std::pair{0x07, 0x1E}, std::pair{0x12, 0x1E}));
}

TEST_F(DisplayWindowTest, DualInputUpscaledFrozenOnChannel1) {
    // These differ from channel 0's values, so the expectations prove that both banks are
    // programmed from channel 1's measurements.
    g.PI_ACT_HST[1] = 260;
    g.PI_ACT_VST[1] = 20;
    g.PI_ACT_VW[1] = 540;
    g.PI_SCAN_MODE[1] = 1;
    g.PM_FREEZE[1] = 1;
    dual_in(1, {8, 1280, 0, 540, 0, 1920, 0, 1080}, 2560);
    // The input start of 8 pixels appears in the read addresses as 8 x 4 = 0x20 and not in the
    // capture start, unlike with a single input. The write offset 0x1400 is half of 2560 pixels at
    // 4 bytes each.
    expect_registers({
        {0x07, 0x18, 2, 260 + 4},
        {0x12, 0x18, 2, 260 + 8},
        {0x07, 0x1A, 2, 0},
        {0x12, 0x1A, 2, 0},
        {0x07, 0x1C, 2, 20 + 1},
        {0x12, 0x1C, 2, 20 + 1},
        {0x07, 0x1E, 2, 540 + 13},
        {0x12, 0x1E, 2, 540 + 13},
        {0x04, 0x0A, 2, 1280},
        {0x0F, 0x0A, 2, 1280},
        // Read set at the window start, write set half a line in, frozen or not.
        {0x16, 0x08, 4, 0x6C00020},
        {0x16, 0x0C, 4, 0x20},
        {0x16, 0x18, 4, 0x1400},
        {0x16, 0x1C, 4, 0x2401400},
        {0x04, 0x41, 2, 43680},
        {0x0F, 0x41, 2, 43680},
        {0x04, 0x3E, 1, 0xCF},
        {0x0F, 0x3E, 1, 0xCF},
        {0x07, 0x44, 1, 0},
        {0x12, 0x44, 1, 0},
        // 540 fields fill 1080 lines.
        {0x04, 0x43, 1, 0},
        {0x07, 0x49, 1, 0},
    });
    EXPECT_THAT(written(0x00, 0x7D), ElementsAre(0x81u, 0x85u, 0x80u, 0x84u));
}

TEST_F(DisplayWindowTest, DualInputFreezeAndCaptureWidth) {
    struct Case {
        const char* name;
        int ihw, ohw;
        bool frozen;
        std::uint32_t capture_width, channel1_write_start;
    };
    // When reducing, channel 1's write start follows the capture width, 960 x 4 = 0xF00, and so
    // drops to 0 with it on freeze. Otherwise it is half the dual width, 1920 x 4 = 0x1E00, frozen
    // or not.
    const Case cases[] = {
        {"down-scaled", 3840, 1920, false, 960, 0xF00},
        {"down-scaled, frozen", 3840, 1920, true, 0, 0},
        {"up-scaled, frozen", 1280, 1920, true, 0, 0x1E00},
        {"equal", 1920, 1920, false, 1920, 0x1E00},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Written in both cases, because no fresh() separates the rows and a freeze would carry
        // over into the next one.
        g.PM_FREEZE[0] = t.frozen ? 1 : 0;
        dual_in(0, {0, t.ihw, 0, 1080, 0, t.ohw, 0, 1080}, 3840);
        EXPECT_EQ(reg(0x07, 0x1A, 2), t.capture_width);
        EXPECT_EQ(reg(0x12, 0x1A, 2), t.capture_width);
        EXPECT_EQ(reg(0x16, 0x18, 4), t.channel1_write_start);
    }
}

TEST_F(DisplayWindowTest, DualInputRightEdgeUsesChannel1sWidth) {
    struct Case {
        int channel;
        std::uint32_t width0, width1;
    };
    // 192 + 100 + 720 x 2.667 passes the line end by 17 pixels: 7 memory pixels.
    const Case cases[] = {{0, 720, 0}, {1, 713, 713}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.channel);
        dual_in(t.channel, {0, 720, 0, 1080, 100, 1920, 0, 1080}, 1440);
        EXPECT_EQ(reg(0x04, 0x0A, 2), t.width0);
        EXPECT_EQ(reg(0x0F, 0x0A, 2), t.width1);
    }
}

TEST_F(DisplayWindowTest, DualInputVerticalDownCorrectionAroundTheLayout) {
    struct Case {
        const char* name;
        int ihw;
        bool after_layout;
    };
    // The capture height is written twice: 1080 + 13 by the dual-input window, then 1080 + 6 by
    // the vertical reduction to 720. The row tells whether the second write follows the buffer
    // layout, seen by its first read address at 0x0B, 0x08.
    const Case cases[] = {{"down-scaled", 3840, true}, {"equal widths", 1920, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // The check below expects exactly two writes, so those of the previous row must go.
        board->clear_requests();
        dual_in(0, {0, t.ihw, 0, 1080, 0, 1920, 0, 720}, 3840);
        EXPECT_THAT(written(0x07, 0x1E), ElementsAre(1080u + 13, 1080u + 6));
        EXPECT_EQ(write_position(0x07, 0x1E, 1080 + 6) > write_position(0x0B, 0x08),
                  t.after_layout);
    }
}

// Dual input split over both outputs: bank k shows output k's part.

TEST_F(DisplayWindowTest, DualOutputWindowAcrossBothOutputs) {
    g.PM_DISPLAY_MODE = 5;
    // Horizontal window figures cover both outputs at half scale: 1920 here means 3840 pixels,
    // 1920 per output. The parts overlap by four pixels at the seam, hence the width 1920 + 4 on
    // output 0 and the start 192 - 4 on output 1.
    dual_out(0, k1080Full, 3840);
    expect_registers({
        {0x07, 0x18, 2, 192 + 4},
        {0x12, 0x18, 2, 192 + 8},
        {0x07, 0x1A, 2, 1920},
        {0x12, 0x1A, 2, 1920},
        {0x04, 0x08, 2, 192},
        {0x0F, 0x08, 2, 192 - 4},
        {0x04, 0x0A, 2, 1920 + 4},
        {0x0F, 0x0A, 2, 1920},
        {0x04, 0x0C, 2, 41 - 4},
        {0x0F, 0x0C, 2, 41 - 4},
        // Channel 0's buffers as laid out; channel 1 reads from four pixels
        // before its part (input pixel 1920) and writes half a line in.
        {0x0B, 0x08, 4, 0x6C00000},
        {0x0B, 0x18, 4, 0},
        {0x16, 0x08, 4, 0x6C00000 + 4 * 1916},
        {0x16, 0x0C, 4, 4 * 1916},
        {0x16, 0x18, 4, 4 * 1920},
        {0x0B, 0x29, 1, 32},
        {0x16, 0x29, 1, 32},
        {0x04, 0x0E, 2, 1081},
        {0x0F, 0x0E, 2, 1081},
    });
    // One group of four commands for each output's pass, both passes addressing both channels.
    EXPECT_THAT(written(0x00, 0x7D),
                ElementsAre(0x81u, 0x85u, 0x80u, 0x84u, 0x81u, 0x85u, 0x80u, 0x84u));
    // Each pass writes its own output's bank only.
    EXPECT_THAT(written(0x04, 0x3E), ElementsAre(0u));
    EXPECT_THAT(written(0x0F, 0x3E), ElementsAre(0u));
}

TEST_F(DisplayWindowTest, DualOutputDownscaledWindowOnTheFirstOutputOnly) {
    g.PM_DISPLAY_MODE = 5;
    // Doubled, this is 1920 input pixels shown on 960, which fits on output 0 and leaves output 1
    // an empty part. Its height register then holds 0 + 1.
    dual_out(0, {0, 960, 0, 1080, 0, 480, 0, 1080}, 1920);
    expect_registers({
        // Output 0 shows 960 pixels of 1920 input pixels.
        {0x07, 0x1A, 2, 480},
        {0x04, 0x08, 2, 192},
        {0x04, 0x0A, 2, 960},
        {0x07, 0x47, 2, 32734}, // (479 x 65536) / 959 + 1
        {0x07, 0x44, 1, 0x47},
        {0x04, 0x0E, 2, 1081},
        // Output 1 shows nothing.
        {0x12, 0x1A, 2, 480},
        {0x0F, 0x08, 2, 192 - 4},
        {0x0F, 0x0A, 2, 0},
        {0x12, 0x47, 2, 32734},
        {0x12, 0x49, 1, 0x47},
        {0x0F, 0x0E, 2, 1},
        // Channel 1 reads from the panel's end and writes at the window's end.
        {0x0B, 0x08, 4, 0x6C00000},
        {0x16, 0x08, 4, 0x6C00000 + 4 * 1917},
        {0x16, 0x18, 4, 4 * 480},
    });
    // The first pass loads set 6 for the 0.5 reduction and 46 vertically; the empty part's pass
    // loads set 0 twice.
    EXPECT_THAT(written(0x00, 0x7C), ElementsAre(6u, 46u, 0u, 0u));
    // Each output's sharpness follows its own part: 0.5 on output 0, nothing on output 1.
    EXPECT_EQ(g.Sharpness_H_Compensate[0], 2);
    EXPECT_EQ(g.Sharpness_H_Compensate[1], 5);
}

TEST_F(DisplayWindowTest, DualOutputWindowOnTheFirstOutputKeepsReadsInTheMemory) {
    g.PM_DISPLAY_MODE = 5;
    // Equal widths from input pixel 0: channel 1's copy would read four pixels
    // before its buffers.
    dual_out(0, {0, 960, 0, 1080, 0, 960, 0, 1080}, 1920);
    // Four pixels of 4 bytes before a buffer at address 0 would be -16, which wraps to a huge
    // unsigned address, so the bases themselves are expected.
    expect_registers({
        {0x16, 0x08, 4, 0x6C00000},
        {0x16, 0x0C, 4, 0},
        {0x16, 0x10, 4, 0x2400000},
        {0x16, 0x14, 4, 0x4800000},
    });
}

TEST_F(DisplayWindowTest, DualOutputWindowTallerThanThePanel) {
    g.PM_DISPLAY_MODE = 5;
    // Twice the panel's height and centred: the middle 540 input lines are shown.
    dual_out(0, {0, 1920, 0, 1080, 0, 1920, -540, 2160}, 3840);
    // The window is enlarged twofold, so the 540 output lines above the panel equal 270 input
    // lines, which move the capture start to 41 + 270. The remaining values follow from enlarging
    // 540 lines to the panel's 1080, not from the full window.
    expect_registers({
        {0x07, 0x1C, 2, 41 + 270},
        {0x04, 0x0C, 2, 41 - 6},
        {0x04, 0x46, 2, 32738}, // (539 x 65536) / 1079 + 1
        {0x04, 0x43, 1, 0x47},
        {0x07, 0x49, 1, 0},
        {0x04, 0x0E, 2, 1083},
        {0x0F, 0x0E, 2, 1083},
    });
}

} // namespace
} // namespace c812::test
