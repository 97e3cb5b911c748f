#include "input/input_check.h"

#include "support/case_name.h"
#include "support/fake_chip.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <climits>
#include <deque>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The rate the chip's counts stand for, in hundredths of a hertz.
int rate_of(int line_period, int lines) {
    // The count starts from zero, so the period is the count plus one. For 2843 and 1125:
    // 38400000000 / 2844 * 0.5 / 1125 = 6000.9, cut to 6000. The line count must be above zero.
    return static_cast<int>((384000000 * 100.0 / (line_period + 1)) * 0.5 / lines);
}

// A line period count that measures exactly fv with the given line count.
int period_for(int fv, int lines) {
    // Tries the 16-bit counts from the bottom and takes the lowest that fits. Not every rate can
    // be reached: with 1125 lines, 2843 and 2842 give 6000 and 6003 with nothing between. Tests
    // that need exact hundredths therefore use few lines, where counts are larger and steps finer.
    for (int h = 0; h <= 0xFFFF; ++h) {
        if (rate_of(h, lines) == fv)
            return h;
    }
    ADD_FAILURE() << "no count gives " << fv << " with " << lines << " lines";
    return 0;
}

// Input counters on a scripted chip, with the output frame bit always set.
class InputCheckTest : public SimFixture {
  protected:
    struct Counters {
        int pixels = 0;          // normal mode
        int period = 0;          // master-clock mode
        std::deque<int> periods; // taken first, one per master-clock read
        int lines = 0;
    };

    void SetUp() override {
        chip.on_read = [this](int bank, int reg, int) -> std::optional<std::uint32_t> {
            // The frame bit reads as set at once, so a wait for the next output frame ends with
            // its first read.
            if (bank == 0x17 && reg == 0x7C)
                return 0x04;
            if (bank == 0x18 && reg == 0x0A)
                return further_present ? 0x02 : 0x00;
            if (bank == 0x18 && reg == 0x08)
                return further_format;
            if (bank != 0x1A)
                return std::nullopt;
            // The same register gives pixels per line in normal mode and the line period in
            // master-clock mode. The mode is taken from what the code last wrote to register 0x04,
            // so a measurement that forgets to switch gets the wrong number.
            bool master = chip.stored(0x00, 0x04, 2) == 0x8000;
            for (int c = 0; c < 2; ++c) {
                Counters& k = counters[c];
                if (reg == (c == 0 ? 0x08 : 0x0E)) {
                    if (!master)
                        return k.pixels;
                    if (k.periods.empty())
                        return k.period;
                    int p = k.periods.front();
                    // A queued count is used up by being read, so successive rate measurements can
                    // be given different values; after the last one, period answers.
                    k.periods.pop_front();
                    return p;
                }
                if (reg == (c == 0 ? 0x0A : 0x10))
                    return k.lines;
            }
            return std::nullopt;
        };
        use_devices(chip);
        open_chip();
        write_defaults();
        forget_output();
    }

    void measure(int channel, int pixels, int lines, int fv) {
        counters[channel] = {pixels, period_for(fv, lines), {}, lines};
    }

    FakeChip chip;
    Counters counters[2];
    bool further_present = false;
    std::uint32_t further_format = 0;
};

TEST_F(InputCheckTest, RateFormulaOnKnownCounts) {
    EXPECT_EQ(field_rate_from_counts(2843, 1125), 6000);
    // The literal above ties the formula to a known rate; this line ties the helper to the
    // formula, since other tests build their counts with it.
    EXPECT_EQ(field_rate_from_counts(2843, 1125), rate_of(2843, 1125));
    EXPECT_EQ(field_rate_from_counts(period_for(5994, 562), 562), 5994);
}

TEST_F(InputCheckTest, ARateMeasurementSwitchesToTheMasterClockBetweenFrames) {
    // The top bit is set here so that the trace can show it being cleared (0x45) and the old value
    // put back as the last step.
    chip.store(0x07, 0x12, 1, 0xC5);
    counters[0] = {2200, 2843, {}, 1125};
    EXPECT_EQ(GetVFreqC812(0), 6000);
    // S selects a bank, R reads and W writes. Three frames are waited out before the master clock
    // goes on, then both counts are read (0B1B is 2843, 0465 is 1125), and the clock mode returns
    // to 0 before register 0x12 is restored.
    EXPECT_THAT(take_trace(),
                ElementsAre("S 07", "R 07 12 1 000000C5", "W 07 12 1 00000045", "S 17",
                            "W 17 74 4 000000F4", "R 17 7C 4 00000004", "W 17 74 4 000000F4",
                            "R 17 7C 4 00000004", "W 17 74 4 000000F4", "R 17 7C 4 00000004",
                            "S 00", "W 00 04 2 00008000", "S 1A", "R 1A 08 2 00000B1B",
                            "R 1A 0A 2 00000465", "S 00", "W 00 04 2 00000000", "S 07",
                            "W 07 12 1 000000C5"));
}

TEST_F(InputCheckTest, ChannelOneMeasuresItsOwnCounters) {
    counters[1] = {1650, 3791, {}, 750};
    EXPECT_EQ(GetVFreqC812(1), rate_of(3791, 750));
    auto trace = take_trace();
    // Channel 1 starts at bank 0x12 where channel 0 used 0x07, and its counts sit at 0x0E and
    // 0x10: 0ECF is 3791, 02EE is 750.
    EXPECT_EQ(trace[0], "S 12");
    EXPECT_THAT(trace, ::testing::Contains("R 1A 0E 2 00000ECF"));
    EXPECT_THAT(trace, ::testing::Contains("R 1A 10 2 000002EE"));
}

struct SnapCase {
    std::vector<int> samples;
    int stored;
};

class RateSnapTest : public InputCheckTest, public ::testing::WithParamInterface<SnapCase> {};

// The mean of five measurements is cut to a whole number first, and then 5991 to 5997 become 5994.
// Four times 5990 and once 5994 add up to 29954, the mean is 5990, just below that range, and it
// stays.
TEST_P(RateSnapTest, RatesNear5994AreTakenAs5994) {
    const SnapCase& c = GetParam();
    counters[0].pixels = 858;
    counters[0].lines = 60;
    for (int fv : c.samples)
        counters[0].periods.push_back(period_for(fv, 60));
    // With no table loaded the id is -1, yet the rate and totals are stored all the same.
    EXPECT_EQ(GetInputFormat_ID(0), -1);
    EXPECT_EQ(g.VFreq[0], c.stored);
    EXPECT_EQ(g.InputFormat_FV[0], c.stored);
    EXPECT_EQ(g.PI_FV[0], c.stored);
    EXPECT_EQ(g.InputFormat_FV[1], 0);
    EXPECT_EQ(g.HTotal_Buf[0], 858);
    EXPECT_EQ(g.VTotal_Buf[0], 60);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateSnapTest,
    ::testing::Values(SnapCase{{5990, 5990, 5990, 5990, 5990}, 5990},
                      SnapCase{{5991, 5991, 5991, 5991, 5991}, 5994},
                      SnapCase{{5993, 5993, 5993, 5993, 5993}, 5994},
                      SnapCase{{5997, 5997, 5997, 5997, 5997}, 5994},
                      SnapCase{{5998, 5998, 5998, 5998, 5998}, 5998},
                      SnapCase{{6000, 6000, 6000, 6000, 6000}, 6000},
                      // the mean is truncated before the snap: 29956 / 5 = 5991
                      SnapCase{{5990, 5990, 5990, 5990, 5996}, 5994},
                      SnapCase{{5990, 5990, 5990, 5990, 5994}, 5990}),
    [](const auto& info) {
        const std::vector<int>& s = info.param.samples;
        return "FirstAt" + name_number(s.front()) + "LastAt" + name_number(s.back());
    });

TEST_F(InputCheckTest, DualInputDoublesTheLineAndSharesTheRate) {
    g.PM_DUAL_INPUT = 1;
    // In dual input the counted pixels are doubled, 1100 to 2200. The rate measured on channel 1
    // goes to both channels in PI_FV and InputFormat_FV, but VFreq stays per channel, so its entry
    // 0 is still 0.
    measure(1, 1100, 1125, 6000);
    GetInputFormat_ID(1);
    EXPECT_EQ(g.HTotal_Buf[1], 2200);
    EXPECT_EQ(g.PI_FV[0], 6000);
    EXPECT_EQ(g.PI_FV[1], 6000);
    EXPECT_EQ(g.InputFormat_FV[0], 6000);
    EXPECT_EQ(g.InputFormat_FV[1], 6000);
    EXPECT_EQ(g.VFreq[0], 0);
}

struct MatchCase {
    const char* name;
    std::vector<ModeRow> rows;
    int id;
};

// The row comes in by value, and fields not set here, such as the tolerances, keep what it had.
ModeRow with(ModeRow r, double vtotal, int htotal, int fv) {
    r.vtotal = vtotal;
    r.htotal = htotal;
    r.fv = fv;
    return r;
}

// Measured: 2200 pixels, 1125 lines, 60.00 Hz. Tolerances 2 lines, 4 pixels, 3 hundredths.
const MatchCase kMatchCases[] = {
    {"Exact", {with({}, 1125, 2200, 6000)}, 0},
    {"LinesJustInside", {with({}, 1126.9, 2200, 6000)}, 0},
    {"LinesAtTheTolerance", {with({}, 1127, 2200, 6000)}, -1},
    {"LinesBelowAtTheTolerance", {with({}, 1123, 2200, 6000)}, -1},
    {"PixelsJustInside", {with({}, 1125, 2203, 6000)}, 0},
    {"PixelsAtTheTolerance", {with({}, 1125, 2204, 6000)}, -1},
    {"PixelsBelowAtTheTolerance", {with({}, 1125, 2196, 6000)}, -1},
    {"RateJustInside", {with({}, 1125, 2200, 5998)}, 0},
    {"RateAtTheTolerance", {with({}, 1125, 2200, 6003)}, -1},
    {"FirstMatchingRowWins",
     {with({}, 1125, 2300, 6000), with({}, 1125, 2202, 6001), with({}, 1125, 2200, 6000)},
     1},
    // Values a bad table may hold: no row's difference to the measurement overflows.
    {"ExtremeValuesAreFarFromAnyMeasurement",
     {with({}, 1125, INT_MIN, 6000), with({}, 1125, 2200, INT_MIN), with({}, 1125, INT_MAX, 6000),
      with({}, 1125, 2200, 6000)},
     3},
};

class RowMatchTest : public InputCheckTest, public ::testing::WithParamInterface<MatchCase> {};

// Each difference has to be smaller than its tolerance, not equal to it: 1126.9 lines are 1.9 from
// the measured 1125 and pass, 1127 are 2 away and fail. The first row that fits wins, even if a
// later one is exact.
TEST_P(RowMatchTest, AllThreeToleranceTestsAreStrict) {
    load_mode_table(GetParam().rows);
    measure(0, 2200, 1125, 6000);
    EXPECT_EQ(GetInputFormat_ID(0), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Rows, RowMatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputCheckTest, AnEmptyTableMatchesNothing) {
    measure(0, 2200, 1125, 6000);
    EXPECT_EQ(GetInputFormat_ID(0), -1);
}

struct TwinCase {
    int old_fv;
    int new_fv;
    int result;
};

// Mirrors the snapping, so that the expected backup for a rate such as 5993 comes out as 5994.
int snapped(int fv) {
    return fv >= 5991 && fv <= 5997 ? 5994 : fv;
}

class RateTwinTest : public InputCheckTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(RateTwinTest, A1000To1001PairIsNoChange) {
    const TwinCase& c = GetParam();
    // Only the second row fits 2200 pixels, so the id moves from 0 to 1 and the rates decide the
    // result. 6000 and 5994 (6000 / 1.001) are no change in either direction. 6000 to 5993 is one,
    // although the measured rate itself is stored as 5994.
    load_mode_table({with({}, 200, 3000, c.old_fv), with({}, 200, 2200, c.new_fv)});
    g.PM_SIGMODE[0] = 0;
    measure(0, 2200, 200, c.new_fv);
    EXPECT_EQ(check_input(0), c.result);
    EXPECT_EQ(g.PM_SIGMODE[0], 0);
    EXPECT_EQ(g.VFreq_Backup[0], snapped(c.new_fv));
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTwinTest,
                         ::testing::Values(TwinCase{6000, 5994, 0}, TwinCase{5994, 6000, 0},
                                           TwinCase{5000, 4995, 0}, TwinCase{2400, 2397, 0},
                                           TwinCase{3000, 2997, 0}, TwinCase{6000, 5000, 1},
                                           TwinCase{6000, 5993, 1}, TwinCase{5000, 6000, 1}),
                         [](const auto& info) {
                             return "From" + name_number(info.param.old_fv) + "To" +
                                    name_number(info.param.new_fv);
                         });

TEST_F(InputCheckTest, LosingOrFindingAMatchIsAChange) {
    load_mode_table({row_1080p60()});
    measure(0, 2200, 1125, 6000);
    g.PM_SIGMODE[0] = -1;
    EXPECT_EQ(check_input(0), 1);
    // Counts of zero match no row, so a channel that had row 0 now has none.
    counters[0] = {};
    g.PM_SIGMODE[0] = 0;
    EXPECT_EQ(check_input(0), 1);
}

struct DriftCase {
    int pixels;
    int lines;
    int fv;
    int result;
};

class DriftTest : public InputCheckTest, public ::testing::WithParamInterface<DriftCase> {};

TEST_P(DriftTest, OnlyAJumpPastTheThresholdIsAChange) {
    const DriftCase& c = GetParam();
    ModeRow row = with({}, 103, 2200, 5250);
    // The wide tolerances keep every case inside row 0, for instance 94 lines are 9 from 103 with
    // 10 allowed, so the id stays the same and a result of 1 can come from drift alone.
    row.vtotal_tol = 10;
    row.htotal_tol = 50;
    row.fv_tol = 1000;
    load_mode_table({row});
    g.PM_SIGMODE[0] = 0;
    measure(0, 2200, 100, 5000);
    check_input(0); // against the zero backups of the start
    // This is compared with the backups of the call before. A jump of 20 pixels, 5 lines or 500
    // hundredths of a hertz is still no change; 2220 pixels pass and 2221 don't.
    measure(0, c.pixels, c.lines, c.fv);
    EXPECT_EQ(check_input(0), c.result);
    // The backups follow the new measurement even when a change is reported, so they are what a
    // next call compares with.
    EXPECT_EQ(g.HTotal_Buf_Backup[0], c.pixels);
    EXPECT_EQ(g.VTotal_Buf_Backup[0], c.lines);
    EXPECT_EQ(g.VFreq_Backup[0], c.fv);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, DriftTest,
    ::testing::Values(DriftCase{2200, 100, 5000, 0}, DriftCase{2220, 100, 5000, 0},
                      DriftCase{2221, 100, 5000, 1}, DriftCase{2179, 100, 5000, 1},
                      DriftCase{2200, 105, 5000, 0}, DriftCase{2200, 106, 5000, 1},
                      DriftCase{2200, 95, 5000, 0}, DriftCase{2200, 94, 5000, 1},
                      DriftCase{2200, 100, 5500, 0}, DriftCase{2200, 100, 5501, 1},
                      DriftCase{2200, 100, 4499, 1}),
    [](const auto& info) {
        const DriftCase& c = info.param;
        return "Pixels" + name_number(c.pixels) + "Lines" + name_number(c.lines) + "Rate" +
               name_number(c.fv);
    });

TEST_F(InputCheckTest, AFrozenChannelIsNeverAChangeAndNotMeasured) {
    load_mode_table({row_1080p60()});
    measure(1, 2200, 1125, 6000);
    g.PM_FREEZE[1] = 1;
    // A frozen channel returns before the chip is touched, so the trace is empty and the total
    // stays 0 although a signal is there.
    EXPECT_EQ(check_input(1), 0);
    EXPECT_THAT(take_trace(), IsEmpty());
    EXPECT_EQ(g.HTotal_Buf[1], 0);
}

// The status check of a further input against what the channel saw of it
// when it was last identified. At that identification the channel's front
// end took `routed` (its memory control byte, and bank 0x18 register 0x4A),
// at the check `routed_now`.
struct FurtherCase {
    const char* name;
    int selected, routed;
    bool present_then;
    std::uint32_t format_then;
    int sigmode;
    int selected_now, routed_now;
    bool present_now;
    std::uint32_t format_now;
    int result;
};

const FurtherCase kFurtherCases[] = {
    {"SteadySignal", 2, 2, true, 1, 37, 2, 2, true, 1, 0},
    {"SteadySignalOnInput3", 3, 3, true, 0, 36, 3, 3, true, 0, 0},
    {"OnlyBit0IsTheFamily", 2, 2, true, 1, 37, 2, 2, true, 0xFF, 0},
    {"FamilyChanges", 2, 2, true, 1, 37, 2, 2, true, 0, 1},
    {"SignalLost", 2, 2, true, 0, 36, 2, 2, false, 0, 1},
    {"SignalFound", 2, 2, false, 0, -1, 2, 2, true, 0, 1},
    {"StillNothing", 2, 2, false, 0, -1, 2, 2, false, 0, 0},
    {"OtherFurtherInputSelectedSince", 2, 2, true, 1, 37, 3, 3, true, 1, 1},
    // Identified through the port it still took: settled until the build
    // that routes the further input, then identified through it.
    {"FrontEndNotYetOnIt", 2, 0, true, 1, 11, 2, 0, true, 1, 0},
    {"FrontEndTookItSince", 2, 0, true, 1, 11, 2, 2, true, 1, 1},
    {"FrontEndTookItSinceWithNoSignalThere", 2, 0, true, 1, 11, 2, 2, false, 0, 1},
    // The other channel holds the one further-input path: nothing to see
    // until that changes.
    {"PathHeldByTheOtherFurtherInput", 3, 2, true, 1, 37, 3, 2, true, 1, 0},
    {"PathGivenBack", 3, 2, true, 1, 37, 3, 3, true, 1, 1},
    // Nothing shown and nothing to show, whatever was identified before.
    {"NothingAfterAnotherPort", 0, 0, false, 0, -1, 2, 2, false, 0, 0},
};

class FurtherInputTest : public InputCheckTest, public ::testing::WithParamInterface<FurtherCase> {
  protected:
    // The front end of the channel as set_mct leaves it for the selection.
    void route(int channel, int selection) {
        int port = selection < 2 ? selection : 2;
        std::uint32_t word = chip.stored(0x00, 0x01, 2);
        std::uint32_t byte = 0x03 | (port << 2);
        word = channel == 1 ? (word & 0x00FF) | (byte << 8) : (word & 0xFF00) | byte;
        chip.store(0x00, 0x01, 2, word);
        chip.store(0x18, 0x4A, 1, selection == 3 ? 1 : 0);
    }
    void select(int channel, int selection) {
        (channel == 1 ? g.PM_SEL_INPUT_SUB : g.PM_SEL_INPUT_MAIN) = selection;
    }
};

TEST_P(FurtherInputTest, IsAChangeWhenItsStatusDiffersFromTheLastIdentification) {
    const FurtherCase& c = GetParam();
    measure(0, 2200, 1125, 6000);
    measure(1, 2200, 1125, 6000);
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        select(channel, c.selected);
        route(channel, c.routed);
        further_present = c.present_then;
        further_format = c.format_then;
        note_further_input(channel);
        g.PM_SIGMODE[channel] = c.sigmode;
        select(channel, c.selected_now);
        route(channel, c.routed_now);
        further_present = c.present_now;
        further_format = c.format_now;
        take_trace();
        EXPECT_EQ(check_input(channel), c.result);
        EXPECT_EQ(check_input(channel), c.result) << "a check changes nothing";
        for (const std::string& line : take_trace())
            EXPECT_FALSE(line.starts_with("R 1A") || line.starts_with("S 1A")) << line;
    }
    EXPECT_EQ(g.VFreq_Backup[0], 0);
    EXPECT_EQ(g.HTotal_Buf[0], 0);
    EXPECT_EQ(g.HTotal_Buf[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Status, FurtherInputTest, ::testing::ValuesIn(kFurtherCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DegenerateCase {
    int period;
    int lines;
};

class DegenerateCountsTest : public InputCheckTest,
                             public ::testing::WithParamInterface<DegenerateCase> {};

// Zero lines would divide by zero, and the periods 0 and 1 with one line work out to 19200000000
// and 9600000000, too large for an int. In these cases the rate has to be 0.
TEST_P(DegenerateCountsTest, GiveRateZeroAndNoRow) {
    const DegenerateCase& c = GetParam();
    ModeRow row = row_1080p60();
    // A nominal 0 lines with a tolerance of 70000 accepts every 16-bit line count, so it falls to
    // the rate to keep the row from matching.
    row.vtotal = 0;
    row.vtotal_tol = 70000;
    row.htotal_tol = 70000;
    row.fv_tol = 5999; // matches every rate above 1 Hz
    load_mode_table({row});
    counters[0] = {2200, c.period, {}, c.lines};
    EXPECT_EQ(GetVFreqC812(0), 0);
    EXPECT_EQ(GetInputFormat_ID(0), -1);
    EXPECT_EQ(g.VFreq[0], 0);
    EXPECT_EQ(field_rate_from_counts(c.period, c.lines), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, DegenerateCountsTest,
                         ::testing::Values(DegenerateCase{0, 0}, DegenerateCase{2843, 0},
                                           DegenerateCase{0xFFFF, 0}, DegenerateCase{0, 1},
                                           DegenerateCase{1, 1}),
                         [](const auto& info) {
                             return "Period" + name_number(info.param.period) + "Lines" +
                                    name_number(info.param.lines);
                         });

} // namespace
} // namespace c812::test
