// The built-in timings of the simulated board and the shipped signal mode
// table: every format of the table is a built-in timing, and the counts the
// chip reports for it identify exactly its own row through the program's
// loader and matcher.
#include "sim/timings.h"

#include "core/globals.h"
#include "core/system_param.h"
#include "input/input_check.h"
#include "input/mode_table.h"
#include "support/scratch_dir.h"
#include "support/test_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace c812::sim {
namespace {

namespace fs = std::filesystem;

// The further inputs' formats, chosen from a status bit and never measured.
bool further_input_row(int row) {
    // Rows 0 and 2 repeat the formats of rows 36 and 37 with zero tolerances, and a match finds
    // the later rows. A test that expects each row to find itself must therefore skip these two.
    return row == 0 || row == 2;
}

// An unknown name is recorded as a failure, but the caller still gets a default timing, so it
// never dereferences an empty optional.
VideoTiming timing(std::string_view name) {
    auto t = builtin_timing(name);
    EXPECT_TRUE(t.has_value()) << name;
    return t.value_or(VideoTiming{});
}

double pixel_clock_mhz(const VideoTiming& t) {
    // For interlaced formats vtotal counts the lines of a frame while rate counts fields, hence
    // the division by 2. With 2200 x 1125 at 60 the result is 148.5 MHz progressive and 74.25 MHz
    // interlaced.
    return t.htotal * static_cast<double>(t.vtotal) * t.rate / (t.interlaced ? 2.0 : 1.0) / 1e6;
}

// Gives each test the shipped table, loaded into the global state by the program's own loader. The
// tests then compare its rows with the built-in timings, or feed counts derived from those timings
// to match_mode_row.
class ShippedModeTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset has to come first, since it would wipe the console pointer. The console has to
        // be set before the table is loaded, because a test later searches its output for loader
        // errors.
        g = Globals{};
        g.os.console = &console_;
        Set_C812A_System_Param();
        load_table();
        // Row 72 is the highest one the tests address by number. A fatal failure here keeps the
        // test body from running on a short table.
        ASSERT_GT(g.imode_p, 72);
    }
    // The reset also drops the pointer to console_, which is destroyed together with the fixture.
    void TearDown() override { g = Globals{}; }

    // The program reads the table from its working directory.
    static void load_table() {
        const fs::path dir = test::make_scratch_dir("c812_modes");
        fs::copy_file(C812_MODE_TABLE, dir / "ORVANTA_SigModeTBL.csv");
        fs::path previous = fs::current_path();
        // The working directory belongs to the whole process, so it is put back right after
        // loading, before the scratch directory is removed.
        fs::current_path(dir);
        Load_Imode_TBL();
        fs::current_path(previous);
        fs::remove_all(dir);
    }

    static const Imode_Record& row(int index) { return g.imode[index]; }

    // Returns the first row with exactly this spelling. On a miss it records a failure and returns
    // -1, which callers must check before passing it to row().
    static int row_named(std::string_view name) {
        for (int i = 0; i < g.imode_p; ++i)
            if (name == row(i).NAME)
                return i;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }

    // What the chip's counters give for the format: line length, line count and
    // the rate from the master-clock line period through the program's formula.
    struct Counts {
        // The rate is in hundredths of a hertz, the unit of FV in the table.
        int htotal, lines, rate;
    };
    static Counts counts(const VideoTiming& t) {
        int lines = counted_lines(t);
        // The rate goes through a whole-number line period and can therefore miss the nominal one
        // by a hundredth or two. The master clock comes from the global state, so SetUp must have
        // run.
        return {t.htotal, lines, field_rate_from_counts(counted_line_period(t, g.PS_MCLKO), lines)};
    }

    test::StringConsole console_;
};

TEST_F(ShippedModeTable, EveryLineIsOneRowOf24PlainFields) {
    std::ifstream file(C812_MODE_TABLE);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line, "ID,VTOTAL,VTOTAL_TOL,COL3,HTOTAL,HTOTAL_TOL,NAME,ACT_HW,ACT_VW,COL9,FV,FV_TOL,"
                    "ACT_HST,ACT_VST,HS_W,VS_W,HS_POL,VS_POL,PCLK,IFORMAT,COLOR_SPEC,SF24,"
                    "SCAN_MODE,ASP");
    int lines = 0;
    while (std::getline(file, line)) {
        SCOPED_TRACE(line);
        ++lines;
        std::vector<std::string> fields;
        std::stringstream split(line);
        // Splitting this way yields nothing after a final comma, so a line whose last field is
        // empty gives 23 fields and fails the count.
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        EXPECT_EQ(fields.size(), 24u);
        for (const std::string& field : fields)
            EXPECT_TRUE(!field.empty() && field.find_first_of(" \t\r") == std::string::npos);
    }
    // The header is not counted on either side, so equality means the loader kept one row for each
    // remaining line.
    EXPECT_EQ(g.imode_p, lines);
    EXPECT_EQ(console_.out.find("Error"), std::string::npos);
}

TEST_F(ShippedModeTable, RowsDescribeTheirBuiltinTiming) {
    std::set<std::string> names;
    // Width to height in millionths: 4:3, 16:9, 16:10, 5:4 and 5:3.
    const std::set<int> aspects = {1333333, 1777778, 1600000, 1250000, 1666667};
    for (int i = 0; i < g.imode_p; ++i) {
        const Imode_Record& r = row(i);
        SCOPED_TRACE(r.NAME);
        // Rows 0 and 36 resolve to the same timing, yet their names must still differ in spelling,
        // because row_named stops at the first hit.
        EXPECT_TRUE(names.insert(r.NAME).second) << "name used twice";
        auto t = builtin_timing(r.NAME);
        ASSERT_TRUE(t.has_value());
        // The table counts lines per field and the timing counts them per frame. Dividing as
        // double keeps the half line, 1125 / 2 = 562.5, while the active height divides evenly,
        // 1080 / 2 = 540.
        int fields = t->interlaced ? 2 : 1;
        EXPECT_EQ(r.ID, i);
        EXPECT_EQ(r.HTOTAL, t->htotal);
        EXPECT_EQ(r.VTOTAL, static_cast<double>(t->vtotal) / fields);
        EXPECT_EQ(r.ACT_HW, t->width);
        EXPECT_EQ(r.ACT_VW, t->height / fields);
        EXPECT_EQ(r.ACT_HST, t->hstart);
        EXPECT_EQ(r.ACT_VST, t->vstart);
        EXPECT_EQ(r.HS_W, t->hsync_width);
        EXPECT_EQ(r.VS_W, t->vsync_width);
        // The table's sense is the reverse of the timing's flag: 0 stands for a positive pulse and
        // 1 for a negative one.
        EXPECT_EQ(r.HS_POL, t->hsync_positive ? 0 : 1);
        EXPECT_EQ(r.VS_POL, t->vsync_positive ? 0 : 1);
        EXPECT_EQ(r.SCAN_MODE, t->interlaced ? 1 : 0);
        // The tolerance is half a unit in the fourth decimal, which allows for a clock rounded to
        // four decimals.
        EXPECT_NEAR(r.PCLK, pixel_clock_mhz(*t), 0.00005);
        // Rates from 59.91 to 59.97 Hz are kept as 59.94, as the program folds them.
        EXPECT_NEAR(r.FV, t->rate * 100.0, 4.0);
        EXPECT_EQ(r.IFORMAT, 0);
        EXPECT_EQ(r.SF24, 0);
        EXPECT_GE(r.COLOR_SPEC, 0);
        EXPECT_LE(r.COLOR_SPEC, 2);
        EXPECT_TRUE(aspects.count(r.ASP));
    }
}

TEST_F(ShippedModeTable, FixedRowsHoldTheirFormats) {
    struct Case {
        int row;
        const char* format;
        int htotal;
    };
    // Ties row numbers to formats, so inserting or moving a row above one of these fails here.
    const Case cases[] = {
        {kLogoSignalMode, "1920x1080p60", 2200},
        {36, "720x480i59.94", 858},
        {71, "1440x480i59.94", 1716},
        {37, "720x576i50", 864},
        {72, "1440x576i50", 1728},
        {38, "1920x1080i59.94", 2200},
        {63, "1920x1080i60", 2200},
        {39, "1920x1080i50", 2640},
        {0, "720x480i59.94", 858},
        {2, "720x576i50", 864},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto t = builtin_timing(row(c.row).NAME);
        ASSERT_TRUE(t.has_value());
        // Compares whole timings rather than names, because two rows may hold one format under
        // different spellings.
        EXPECT_EQ(*t, timing(c.format));
        EXPECT_EQ(row(c.row).HTOTAL, c.htotal);
    }
    // Even their own values, measured exactly, find the measurable row.
    const std::pair<int, int> further[] = {{0, 36}, {2, 37}};
    for (auto [r, measured] : further) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row(r).VTOTAL_TOL, 0);
        EXPECT_EQ(row(r).HTOTAL_TOL, 0);
        EXPECT_EQ(row(r).FV_TOL, 0);
        // The cast drops the half line of an interlaced field, as the chip's count does: 562.5
        // would become 562.
        EXPECT_EQ(match_mode_row(row(r).HTOTAL, static_cast<int>(row(r).VTOTAL), row(r).FV),
                  measured);
    }
}

// The program folds measured rates of 59.91 to 59.97 Hz to 59.94 before it
// matches; no row's rate window ends inside that span, so matching the raw
// rates, as the tests below do, gives the program's answer.
TEST_F(ShippedModeTable, FoldingTo5994NeverChangesTheMatch) {
    for (int i = 0; i < g.imode_p; ++i) {
        SCOPED_TRACE(row(i).NAME);
        Counts n = counts(timing(row(i).NAME));
        for (int dh = -3; dh <= 3; ++dh)
            for (int dv = -1; dv <= 1; ++dv) {
                // The answer for the folded rate is the reference that all seven raw rates from
                // 5991 to 5997 must repeat. This also holds for rows of quite different rates,
                // where the lookup may find another row or none.
                int folded = match_mode_row(n.htotal + dh, n.lines + dv, 5994);
                for (int fv = 5991; fv <= 5997; ++fv)
                    EXPECT_EQ(match_mode_row(n.htotal + dh, n.lines + dv, fv), folded);
            }
    }
}

TEST_F(ShippedModeTable, CountsAFewOffIdentifyTheirOwnRow) {
    for (int i = 0; i < g.imode_p; ++i) {
        if (further_input_row(i))
            continue;
        SCOPED_TRACE(row(i).NAME);
        Counts n = counts(timing(row(i).NAME));
        // Below 40 Hz the 1000/1001 variants of 30 and 24 Hz lie only 3 hundredths apart.
        int spread = row(i).FV < 4000 ? 1 : 2;
        // Tries the rate the chip's counts yield as well as the table's rate and its neighbours.
        // Between rows at 2997 and 3000 a spread of 2 would ask the first to claim 2999, which is
        // nearer the second.
        std::vector<int> rates = {n.rate};
        for (int d = -spread; d <= spread; ++d)
            rates.push_back(row(i).FV + d);
        for (int rate : rates)
            for (int dh = -3; dh <= 3; ++dh)
                for (int dv = -1; dv <= 1; ++dv)
                    EXPECT_EQ(match_mode_row(n.htotal + dh, n.lines + dv, rate), i)
                        << "rate " << rate << " line length " << dh << " line count " << dv;
    }
}

// Of two formats that differ only in rate, neither is identified from a
// rate nearer to the other.
TEST_F(ShippedModeTable, RateVariantsNeverIdentifyAsEachOther) {
    // Besides the pairs 1000/1001 apart, the last four compare 60 with 50 and 30 with 25. There
    // the line lengths can differ too, as with 2200 and 2640, so the counts of both formats are
    // tried below.
    const std::pair<const char*, const char*> twins[] = {
        {"1920x1080p60", "1920x1080p59.94"}, {"1920x1080i60", "1920x1080i59.94"},
        {"1280x720p60", "1280x720p59.94"},   {"720x480p60", "720x480p59.94"},
        {"1440x480p60", "1440x480p59.94"},   {"720x480i60", "720x480i59.94"},
        {"1440x480i60", "1440x480i59.94"},   {"640x480p60", "640x480p59.94"},
        {"1920x1080p30", "1920x1080p29.97"}, {"1920x1080p24", "1920x1080p23.98"},
        {"1280x720p30", "1280x720p29.97"},   {"1280x720p24", "1280x720p23.98"},
        {"1920x1080p60", "1920x1080p50"},    {"1920x1080i60", "1920x1080i50"},
        {"1280x720p60", "1280x720p50"},      {"1920x1080p30", "1920x1080p25"},
    };
    for (auto [name_a, name_b] : twins) {
        SCOPED_TRACE(std::string(name_a) + " / " + name_b);
        int a = row_named(name_a);
        int b = row_named(name_b);
        // Stops before row(-1) could be read when a name is missing from the table.
        ASSERT_TRUE(a >= 0 && b >= 0);
        int fa = row(a).FV;
        int fb = row(b).FV;
        for (int dh = -3; dh <= 3; ++dh)
            for (int dv = -1; dv <= 1; ++dv)
                for (const Counts& n : {counts(timing(name_a)), counts(timing(name_b))})
                    for (int fv = std::min(fa, fb) - 20; fv <= std::max(fa, fb) + 20; ++fv) {
                        int found = match_mode_row(n.htotal + dh, n.lines + dv, fv);
                        // Finding neither twin is accepted; only an answer naming the wrong one
                        // counts against the table.
                        if (found == a || found == b) {
                            int own = found == a ? fa : fb;
                            int other = found == a ? fb : fa;
                            // A tie may go either way: 5997 lies 3 from both 5994 and 6000.
                            EXPECT_LE(std::abs(fv - own), std::abs(fv - other)) << fv;
                        }
                    }
    }
}

TEST(BuiltinTiming, NamesAreReadAsNumbers) {
    struct Case {
        const char* name;
        const char* same_as; // nullptr: not built in
    };
    // Trailing zeros after the decimal point do not matter, but everything else must fit exactly.
    // A rate is not matched to a near one, so 59.9 does not find 59.94, and numbers too large for
    // an int must be refused rather than wrap round to a valid size.
    const Case cases[] = {
        {"1920x1080p60.00", "1920x1080p60"},
        {"720x480i59.940", "720x480i59.94"},
        {"720x576i50.0", "720x576i50"},
        {"", nullptr},
        {"1920x1080", nullptr},
        {"1920x1080p", nullptr},
        {"1920X1080p60", nullptr},
        {"1920x1080q60", nullptr},
        {"1920x1080p60.", nullptr},
        {"1920x1080p60.001", nullptr},
        {"1920x1080p+60", nullptr},
        {" 1920x1080p60", nullptr},
        {"1920x1080p60 ", nullptr},
        {"1920x1080p59.9", nullptr},
        {"1920x1080p61", nullptr},
        {"99999999999x1080p60", nullptr},
        {"1920x1080p99999999999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = builtin_timing(c.name);
        if (c.same_as == nullptr) {
            EXPECT_FALSE(t.has_value());
        } else {
            EXPECT_EQ(t, builtin_timing(c.same_as));
        }
    }
}

TEST(BuiltinTiming, EveryListedNameResolvesOnce) {
    std::vector<std::string> names = builtin_timing_names();
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto t = builtin_timing(name);
        ASSERT_TRUE(t.has_value());
        // The name must survive the round trip, so timing_name and builtin_timing have to agree on
        // one spelling for each format.
        EXPECT_EQ(timing_name(*t), name);
        EXPECT_GT(t->rate, 0.0);
        EXPECT_LE(t->hstart + t->width, t->htotal);
        // The start positions include the sync pulse, so the pulse must end before the active part
        // begins.
        EXPECT_LT(t->hsync_width, t->hstart);
        EXPECT_LT(t->vsync_width, t->vstart);
        // For interlaced formats vstart counts within one field and so applies twice per frame:
        // 1080 + 2 * 20 = 1120 fits into 1125.
        EXPECT_LE(t->height + (t->interlaced ? 2 : 1) * t->vstart, t->vtotal);
    }
}

// A board file's own timing is named from its size, scan and rate.
TEST(TimingName, AnOwnTimingIsSpelledFromItsFields) {
    VideoTiming t = timing("1280x720p60");
    // This makes the timing differ from the built-in one, so its name can no longer come from an
    // exact match, yet the sync width does not show in the spelling.
    t.hsync_width = 41;
    EXPECT_EQ(timing_name(t), "1280x720p60");
    t.interlaced = true;
    // Rates are written with at most two decimals and without trailing zeros, so 59.9449 becomes
    // 59.94 and 50.1 stays 50.1. A negative rate is written as 0.
    t.rate = 59.9449;
    EXPECT_EQ(timing_name(t), "1280x720i59.94");
    t.rate = 50.1;
    EXPECT_EQ(timing_name(t), "1280x720i50.1");
    t.rate = -1.0;
    EXPECT_EQ(timing_name(t), "1280x720i0");
}

TEST(BuiltinTiming, InterlacedFormatsCountFramesAndRateFields) {
    VideoTiming t = timing("1920x1080i59.94");
    EXPECT_TRUE(t.interlaced);
    EXPECT_EQ(t.vtotal, 1125);
    EXPECT_EQ(t.height, 1080);
    EXPECT_EQ(t.vstart, 20);
    EXPECT_DOUBLE_EQ(t.rate, 60.0 / 1.001);
    // A field has 562.5 lines, of which the counter sees the 562 whole ones.
    EXPECT_EQ(counted_lines(t), 562);
    EXPECT_EQ(counted_lines(timing("1920x1080p60")), 1125);
}

// Needs only the system parameters, not the mode table, because these tests go from a timing to a
// line period and back to a rate without matching rows.
class ProgramRateFormula : public ::testing::Test {
  protected:
    void SetUp() override {
        g = Globals{};
        g.os.console = &console_;
        Set_C812A_System_Param();
    }
    void TearDown() override { g = Globals{}; }

    static int rate_of(int period, const VideoTiming& t) {
        return field_rate_from_counts(period, counted_lines(t));
    }

    test::StringConsole console_;
};

TEST_F(ProgramRateFormula, LinePeriodGivesTheRateInHundredths) {
    struct Case {
        VideoTiming t;
        int hundredths;
    };
    VideoTiming custom = timing("1920x1080p60");
    // A rate typed as 59.94 is slightly below 60 / 1.001, yet both must come out as 5994.
    custom.rate = 59.94; // as a board file gives it
    // Hundredths are cut off, not rounded: 24 / 1.001 is about 23.976, which gives 2397 although
    // the name says 23.98. The 800x600 format runs at a little over 60.3 Hz despite its name.
    const Case cases[] = {
        {timing("1920x1080p60"), 6000},    {timing("1920x1080p59.94"), 5994},
        {timing("1920x1080i59.94"), 5994}, {timing("720x480i59.94"), 5994},
        {timing("720x576i50"), 5000},      {timing("1920x1080p23.98"), 2397},
        {timing("800x600p60"), 6031},      {custom, 5994},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hundredths);
        EXPECT_EQ(rate_of(counted_line_period(c.t, g.PS_MCLKO), c.t), c.hundredths);
    }
}

TEST_F(ProgramRateFormula, ChosenCountIsTheNearestOne) {
    for (const std::string& name : builtin_timing_names()) {
        SCOPED_TRACE(name);
        VideoTiming t = timing(name);
        // The small addend keeps a product that floating point leaves just under a whole number
        // from being floored one too low.
        int target = static_cast<int>(std::floor(t.rate * 100.0 + 1e-6));
        int period = counted_line_period(t, g.PS_MCLKO);
        int error = std::abs(rate_of(period, t) - target);
        // A period one count shorter or longer must not come closer to the target, which shows
        // that the chosen count is rounded to the nearest rather than cut off.
        int shorter = std::abs(rate_of(period - 1, t) - target);
        int longer = std::abs(rate_of(period + 1, t) - target);
        EXPECT_LE(error, std::min(shorter, longer));
        if (shorter == 0 || longer == 0) {
            EXPECT_EQ(error, 0);
        }
        EXPECT_LE(error, 2);
    }
}

TEST(CountedLinePeriod, DegenerateTimingsCountNothingOrSaturate) {
    VideoTiming t = timing("1280x720p60");
    VideoTiming no_rate = t;
    no_rate.rate = 0.0;
    // Comparisons with NaN are false, so a check for a rate of zero or less alone would let this
    // one through.
    VideoTiming no_number = t;
    no_number.rate = std::nan("");
    VideoTiming no_lines = t;
    no_lines.vtotal = 0;
    // At 0.5 Hz a line lasts 120 times as long as at 60 Hz. That is more than 16 bits can count,
    // so the result must stay at 0xFFFF instead of wrapping.
    VideoTiming crawling = t;
    crawling.rate = 0.5;
    EXPECT_EQ(counted_line_period(no_rate, 384000000), 0);
    EXPECT_EQ(counted_line_period(no_number, 384000000), 0);
    EXPECT_EQ(counted_line_period(no_lines, 384000000), 0);
    EXPECT_EQ(counted_lines(no_lines), 0);
    EXPECT_EQ(counted_line_period(t, 0), 0);
    EXPECT_EQ(counted_line_period(crawling, 384000000), 0xFFFF);
}

} // namespace
} // namespace c812::sim
