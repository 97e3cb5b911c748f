/*
 * Tests the sync polarity and raw totals of an input, the host's inversion choice, and the
 * parameters that get_input and reset_input leave in the globals. One fixture puts a scripted chip
 * under the code, so that sync levels and a stuck bit can be set at will. The other uses the
 * simulated board, where the code identifies a video timing from a loaded mode table. Two tests go
 * on to build_picture, because odd table values also have to pass through the step after
 * identification.
 */
#include "input/input_measure.h"

#include "pipeline/picture_builder.h"
#include "support/case_name.h"
#include "support/fake_chip.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <climits>
#include <utility>

namespace c812::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

constexpr int kSyncBank[2] = {0x07, 0x12};

// Sync levels on a scripted chip: a level above 2 is "high".
class SyncLevelTest : public SimFixture {
  protected:
    void SetUp() override {
        chip.on_read = [this](int bank, int reg, int) -> std::optional<std::uint32_t> {
            if (bank == 0x18 && reg == 0x0A)
                return further_present ? 0x02 : 0x00;
            if (bank != 0x1A)
                return std::nullopt;
            for (int c = 0; c < 2; ++c) {
                // The levels depend on what the code has just written to the channel's register
                // 0x09, so a measurement with inversion and one without can differ.
                bool inverted = (chip.stored(kSyncBank[c], 0x09) & 0x18) != 0;
                int a = c == 0 ? 0x14 : 0x18;
                if (reg == a || reg == a + 2) {
                    // Bits 3 and 2 of code are the levels without inversion, bits 1 and 0 those
                    // with it. For code 12 (1100) both registers read high without inversion and
                    // low with it; code 3 is the other way round.
                    int bit = (reg == a ? 8 : 4) >> (inverted ? 2 : 0);
                    return (code & bit) ? 3 : 2;
                }
            }
            bool master = chip.stored(0x00, 0x04, 2) == 0x8000;
            if (reg == 0x08 || reg == 0x0E)
                return master ? 2843 : 2200;
            if (reg == 0x0A || reg == 0x10)
                return 1125;
            return std::nullopt;
        };
        use_devices(chip);
        open_chip();
        write_defaults();
        forget_output();
    }

    FakeChip chip;
    int code = 0;
    bool further_present = false;
};

// Polarity class of each sync level code.
constexpr int kClass[16] = {-1, -1, -1, 1, -1, 2, -1, 2, -1, -1, 2, -1, 0, 3, 3, -1};

class PolarityCodeTest : public SyncLevelTest,
                         public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(PolarityCodeTest, OnlyCodes5_7_10_12LeaveTheInversionOff) {
    auto [channel, c] = GetParam();
    code = c;
    // The old value shows that the register is written as a whole: it ends as 0x00 or 0x18, with
    // nothing of 0x44 kept.
    chip.store(kSyncBank[channel], 0x09, 1, 0x44);
    // The other codes end with the inversion on, including those of class -1. Code 5 (0101) has
    // the second register high in both states and gives class 2; code 3 is high just with
    // inversion and gives class 1.
    bool off = c == 5 || c == 7 || c == 10 || c == 12;
    EXPECT_EQ(get_HVtotal(channel), kClass[c]);
    EXPECT_EQ(g.PI_SYNC_POL[channel], off ? 0 : 1);
    EXPECT_EQ(g.PI_SYNC_POL[1 - channel], 0);
    EXPECT_EQ(chip.stored(kSyncBank[channel], 0x09), off ? 0x00 : 0x18);
    EXPECT_EQ(clock.now_us(), 300000);
}

INSTANTIATE_TEST_SUITE_P(Codes, PolarityCodeTest,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Range(0, 16)),
                         [](const auto& info) {
                             return "Channel" + name_number(std::get<0>(info.param)) + "Code" +
                                    name_number(std::get<1>(info.param));
                         });

TEST_F(SyncLevelTest, FurtherInputsNeverInvert) {
    // On the ports code 3 switches the inversion on, so class 2 and the cleared register here come
    // from the selection and not from the levels.
    code = 3;
    for (int selection : {2, 3}) {
        g.PM_SEL_INPUT_MAIN = selection;
        EXPECT_EQ(get_HVtotal(0), 2);
        EXPECT_EQ(g.PI_SYNC_POL[0], 0);
        EXPECT_EQ(chip.stored(0x07, 0x09), 0x00);
    }
}

struct TotalsCase {
    int selection;
    bool present;
    int htotal;
    int vtotal;
};

class RawTotalsTest : public SyncLevelTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(RawTotalsTest, AreTheMasterClockCountsOrTheNoSignalMarkers) {
    const TotalsCase& c = GetParam();
    g.PM_SEL_INPUT_MAIN = c.selection;
    further_present = c.present;
    get_HVtotal(0);
    // The horizontal total is the count plus one, 2843 + 1 = 2844, while the line count is taken
    // as it is. A further input without signal gets 0x4000 and 0x3FFF, even though the counters
    // would answer.
    EXPECT_EQ(g.PI_HTOTAL[0], c.htotal);
    EXPECT_EQ(g.PI_VTOTAL[0], c.vtotal);
    // The clock mode has to be back at 0, or later reads of the same register would give periods
    // in place of pixels.
    EXPECT_EQ(chip.stored(0x00, 0x04, 2), 0u);
}

INSTANTIATE_TEST_SUITE_P(Selections, RawTotalsTest,
                         ::testing::Values(TotalsCase{0, false, 2844, 1125},
                                           TotalsCase{1, false, 2844, 1125},
                                           TotalsCase{2, false, 0x4000, 0x3FFF},
                                           TotalsCase{3, false, 0x4000, 0x3FFF},
                                           TotalsCase{2, true, 2844, 1125}),
                         [](const auto& info) {
                             return "Selection" + name_number(info.param.selection) +
                                    (info.param.present ? "WithSignal" : "");
                         });

struct PolCase {
    const char* name;
    int no_signal_black[2];
    int dual;
    int split;
    int hv_pol[2];
    int channel;
    std::uint8_t after[2]; // from 0x4E on both channels
};

class ResetInputPolTest : public SyncLevelTest, public ::testing::WithParamInterface<PolCase> {};

// A hv_pol of 1 clears the bits 0x18 and 0 sets them, so 0x4E becomes 0x46 or 0x5E; it starts with
// one of the two set, so either outcome shows. Dual input writes both channels, each by its own
// choice, even where channel 0 has PM_NO_SIGNAL_BLACK set.
TEST_P(ResetInputPolTest, AppliesTheHostsChoice) {
    const PolCase& c = GetParam();
    for (int ch = 0; ch < 2; ++ch) {
        chip.store(kSyncBank[ch], 0x09, 1, 0x4E);
        g.PM_NO_SIGNAL_BLACK[ch] = c.no_signal_black[ch];
        g.PI_SYNC_HV_POL[ch] = c.hv_pol[ch];
    }
    g.PM_DUAL_INPUT = c.dual;
    g.PM_SPLIT_OUTPUT = c.split;
    Reset_Input_Pol(c.channel);
    EXPECT_EQ(chip.stored(0x07, 0x09), c.after[0]);
    EXPECT_EQ(chip.stored(0x12, 0x09), c.after[1]);
    // Writing the same value again would pass the checks above, so the cases that do nothing must
    // also leave no trace.
    if (c.after[0] == 0x4E && c.after[1] == 0x4E) {
        EXPECT_THAT(take_trace(), IsEmpty());
    }
}

const PolCase kPolCases[] = {
    {"NoSignalBlackDoesNothing", {1, 1}, 0, 0, {1, 1}, 0, {0x4E, 0x4E}},
    {"ClearsTheInversion", {0, 1}, 0, 0, {1, 0}, 0, {0x46, 0x4E}},
    {"SetsTheInversion", {0, 1}, 0, 0, {0, 0}, 0, {0x5E, 0x4E}},
    {"ChannelOne", {1, 0}, 0, 0, {0, 1}, 1, {0x4E, 0x46}},
    {"TheChannelsOwnSettingDecides", {0, 1}, 0, 0, {1, 1}, 1, {0x4E, 0x4E}},
    {"DualInputAppliesBoth", {1, 0}, 1, 0, {1, 0}, 1, {0x46, 0x5E}},
    {"SplitOutputDoesNothing", {0, 0}, 1, 1, {1, 1}, 0, {0x4E, 0x4E}},
};

INSTANTIATE_TEST_SUITE_P(Choices, ResetInputPolTest, ::testing::ValuesIn(kPolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Identification on the simulated board.
class GetInputTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        // The order gives the ids the tests expect: 0 for 1080p60, 1 for 1080i60, 2 for 720p60.
        load_mode_table({row_1080p60(), row_1080i60(), row_720p60()});
        forget_output();
    }
};

struct RotationCase {
    int rotation;
    int scan_mode;
    int ipen;
    int tnr;
};

class RotationTest : public GetInputTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, ARotatedChannelIsTreatedAsProgressive) {
    const RotationCase& c = GetParam();
    auto timing = sim::builtin_timing("1920x1080i60");
    ASSERT_TRUE(timing);
    board->set_input(0, timing);
    g.PM_FLIP_90DEGREE[0] = c.rotation;
    EXPECT_EQ(get_input(0), 1);
    // Rotation turns the scan mode to 0, and IPEN and TNR follow it, but SCAN_MODE_Backup keeps
    // the 1 of the interlaced input. The height and line total stay those of one field, 540 and
    // 562.
    EXPECT_EQ(g.PI_SCAN_MODE[0], c.scan_mode);
    EXPECT_EQ(g.PM_IPEN[0], c.ipen);
    EXPECT_EQ(g.PM_TNR[0], c.tnr);
    EXPECT_EQ(g.SCAN_MODE_Backup[0], 1);
    EXPECT_EQ(g.PI_ACT_HW[0], 1920);
    EXPECT_EQ(g.PI_ACT_VW[0], 540);
    EXPECT_EQ(g.PI_VTOTAL[0], 562);
    EXPECT_EQ(g.PI_HTOTAL[0], 2200);
    EXPECT_EQ(g.PI_ACT_HST[0], timing->hstart);
    EXPECT_EQ(g.PI_ACT_VST[0], timing->vstart);
    EXPECT_EQ(g.PI_IFORMAT[0], 1);
    EXPECT_EQ(g.PI_COLOR_SPEC[0], 2);
    EXPECT_EQ(g.PI_ASP[0], 1777778);
    EXPECT_EQ(g.PI_RGFV[0], 562);
    EXPECT_NEAR(g.PI_FV[0], 6000, 2);
    EXPECT_EQ(g.imode[1].IFORMAT, 1);
    EXPECT_EQ(g.imode[0].IFORMAT, 0);
    EXPECT_EQ(g.InputFormat_Changed[0], 1);
    EXPECT_EQ(g.InputFormat_Changed[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Rotations, RotationTest,
                         ::testing::Values(RotationCase{0, 1, 1, 2}, RotationCase{1, 0, 0, 0},
                                           RotationCase{2, 0, 0, 0}),
                         [](const auto& info) {
                             return "Rotation" + name_number(info.param.rotation);
                         });

// A table row with a scan mode other than 0 or 1 (the table is a file from
// outside) identifies the input as interlaced; the build that follows stays
// within its arithmetic.
TEST_F(GetInputTest, AnyScanModeButZeroIsInterlaced) {
    for (int scan_mode : {2, -1, 1777778}) {
        SCOPED_TRACE(scan_mode);
        ModeRow odd = row_1080p60();
        odd.scan_mode = scan_mode;
        odd.act_vw = 2160;
        load_mode_table({odd});
        ASSERT_EQ(get_input(0), 0);
        EXPECT_EQ(g.PI_SCAN_MODE[0], 1);
        EXPECT_EQ(g.SCAN_MODE_Backup[0], 1);
        // Nothing is checked afterwards; the build just has to get through with the values stored
        // above.
        build_picture(0);
    }
}

// An interlaced row with a huge active height once overflowed the window
// arithmetic of the build that follows identification.
TEST_F(GetInputTest, TheActiveSizeOfTheRowIsTakenIntoTheChipsRange) {
    const std::pair<int, int> cases[] = {{1370230783, 0xFFFF}, {-5, 0}, {INT_MAX, 0xFFFF}};
    // Sizes are limited to 0 through 0xFFFF on their way into the PI fields: -5 becomes 0 and
    // INT_MAX becomes 65535. The later window arithmetic then starts from small numbers.
    for (auto [size, taken] : cases) {
        SCOPED_TRACE(size);
        ModeRow odd = row_1080p60();
        odd.scan_mode = 1;
        odd.act_hw = size;
        odd.act_vw = size;
        load_mode_table({odd});
        ASSERT_EQ(get_input(0), 0);
        EXPECT_EQ(g.PI_ACT_HW[0], taken);
        EXPECT_EQ(g.PI_ACT_VW[0], taken);
        EXPECT_EQ(g.imode[0].ACT_VW, size) << "the row keeps what the file gave";
        build_picture(0);
    }
}

TEST_F(GetInputTest, NoMatchKeepsTheParametersButTheScanModeAndTotals) {
    board->set_input(0, std::nullopt);
    // The width and TNR set here must survive a failed identification, while the scan mode has to
    // turn from 1 into 0.
    g.PI_ACT_HW[0] = 1234;
    g.PI_SCAN_MODE[0] = 1;
    g.PM_TNR[0] = 2;
    EXPECT_EQ(get_input(0), -1);
    EXPECT_EQ(g.PI_ACT_HW[0], 1234);
    EXPECT_EQ(g.PI_SCAN_MODE[0], 0);
    EXPECT_EQ(g.PM_TNR[0], 2);
    // The pixel counter's zero plus one gives 1; the vertical total has no such step and stays 0.
    EXPECT_EQ(g.PI_HTOTAL[0], 1);
    EXPECT_EQ(g.PI_VTOTAL[0], 0);
    EXPECT_EQ(g.InputFormat_Changed[0], 0);
    // No syncs: inverted; then the no-match bit.
    EXPECT_EQ(board->chip().stored(0x07, 0x09), 0x19);
}

struct SelectionCase {
    const char* name;
    int selection;
    int scan_mode;
    // Added to the timing's vstart - 1, so 1 gives vstart itself and 4 a start three lines later.
    int line_offset;
    int pd22_time;
    int tnr;
};

class FrontEndDefaultsTest : public GetInputTest,
                             public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(FrontEndDefaultsTest, FollowTheSelectionAndScanMode) {
    const SelectionCase& c = GetParam();
    g.PM_SEL_INPUT_MAIN = c.selection;
    // None of the defaults expected below is 7, so the call has to write each of these settings.
    g.PM_IP_DELAY[0] = g.PM_MVFLT[0] = g.PM_DIAG[0] = g.PM_23PDSQTH[0] = g.PM_24SF[0] = 7;
    auto timing = *sim::builtin_timing("1920x1080p60");
    // The return value is the scan mode passed in. On the two ports TNR follows it, 0 for
    // progressive and 2 for interlaced; the other selections get 3 either way.
    EXPECT_EQ(reset_input(0, 1920, 1080, c.scan_mode, 2, 1125, 2200, 1, 0, 1777778), c.scan_mode);
    EXPECT_EQ(g.PI_ACT_VST[0], timing.vstart - 1 + c.line_offset);
    EXPECT_EQ(g.PI_ACT_HST[0], timing.hstart);
    EXPECT_EQ(g.PM_22PDSQTH[0], c.pd22_time);
    EXPECT_EQ(g.PM_TNR[0], c.tnr);
    EXPECT_EQ(g.PM_IPEN[0], c.scan_mode);
    EXPECT_EQ(g.PM_IP_DELAY[0], 1);
    EXPECT_EQ(g.PM_MVFLT[0], 3);
    EXPECT_EQ(g.PM_DIAG[0], 3);
    EXPECT_EQ(g.PM_23PDSQTH[0], 1);
    EXPECT_EQ(g.PM_24SF[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Selections, FrontEndDefaultsTest,
                         ::testing::Values(SelectionCase{"Port1Progressive", 0, 0, 1, 1, 0},
                                           SelectionCase{"Port2Interlaced", 1, 1, 1, 1, 2},
                                           SelectionCase{"FurtherInput2", 2, 0, 4, 4, 3},
                                           SelectionCase{"FurtherInput3", 3, 1, 4, 4, 3},
                                           // Any selection but ports 1 and 2.
                                           SelectionCase{"Selection5", 5, 1, 4, 4, 3},
                                           SelectionCase{"Selection255", 255, 0, 4, 4, 3}),
                         CaseName{});

TEST_F(GetInputTest, ActiveAreaWaitsGiveUpWithoutASignal) {
    board->set_input(0, std::nullopt);
    EXPECT_EQ(reset_input(0, 1920, 1080, 0, 2, 1125, 2200, 1, 0, 1777778), 0);
    // Waiting for an active area that never comes has to end within a second of the test clock,
    // and the width is then the one passed in.
    EXPECT_LT(clock.now_us(), 1000000);
    EXPECT_EQ(g.PI_ACT_HW[0], 1920);
    EXPECT_EQ(g.PI_ACT_VST[0], 1);
    EXPECT_THAT(take_trace(), Contains("W 00 04 2 00008000")); // went on to the rate
}

TEST_F(SyncLevelTest, ActiveAreaWaitsGiveUpOnAStuckBusyBit) {
    // The handler is copied before it is replaced, and the new one calls the copy; calling
    // chip.on_read from inside it would recurse without end.
    auto counts = chip.on_read;
    chip.on_read = [counts](int bank, int reg, int width) -> std::optional<std::uint32_t> {
        // The busy bit never clears, so the wait can end only by giving up.
        if (bank == 0x08 && reg == 0x62)
            return 0x20;
        return counts(bank, reg, width);
    };
    EXPECT_EQ(reset_input(0, 720, 240, 1, 1, 262, 858, 1, 0, 1333333), 1);
    EXPECT_LT(clock.now_us(), 1000000);
    // PI_HTOTAL is the 858 passed in, while PI_RGFH and PI_RGFV hold the raw counts, 2843 without
    // the one that get_HVtotal adds.
    EXPECT_EQ(g.PI_HTOTAL[0], 858);
    EXPECT_EQ(g.PI_RGFH[0], 2843);
    EXPECT_EQ(g.PI_RGFV[0], 1125);
}

} // namespace
} // namespace c812::test
