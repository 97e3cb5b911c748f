/*
 * Checks how Load_Imode_TBL turns the mode table CSV into the records of g.imode and their count
 * g.imode_p. The fixture's load() writes a header plus the given rows to the file and runs the
 * loader; the tests then read the global table and the captured console text. Line-splitting cases
 * go through one parameterised test, while separate tests cover bad numbers, a missing file, too
 * many rows and an overlong name. Several expectations rely on untouched records being zero.
 */
#include "input/mode_table.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cstring>

namespace c812::test {
namespace {

// The 24 names give the order in which tokens go into an Imode_Record. This line is not counted as
// a row: a file with nothing else gives a count of 0.
constexpr const char* kHeader =
    "ID,VTOTAL,VTOTAL_TOL,COL3,HTOTAL,HTOTAL_TOL,NAME,ACT_HW,ACT_VW,COL9,"
    "FV,FV_TOL,ACT_HST,ACT_VST,HS_W,VS_W,HS_POL,VS_POL,PCLK,IFORMAT,"
    "COLOR_SPEC,SF24,SCAN_MODE,ASP\n";

class ModeTableTest : public SimFixture {
  protected:
    void load(const std::string& rows) {
        write_mode_table(kHeader + rows);
        Load_Imode_TBL();
    }
    // The tests compare the whole console output with this text, so an extra message from the
    // loader fails them too.
    static std::string loaded(int rows) {
        return "Load_Imode_TBL imode_p = " + std::to_string(rows) + "\r\n";
    }
};

TEST_F(ModeTableTest, HeaderOnlyLoadsNoRow) {
    load("");
    EXPECT_EQ(g.imode_p, 0);
    EXPECT_EQ(console.out, loaded(0));
}

TEST_F(ModeTableTest, AFullRowFillsEveryColumn) {
    // Neighbouring columns hold different values, so a shift by one column shows up. 562.5 and
    // 74.25 check that VTOTAL and PCLK keep their fraction.
    load("7,562.5,2,5,2200,4,1920x1080i60,1920,540,9,6000,3,192,20,44,5,1,0,74.25,0,2,0,1,"
         "1777778\n");
    ASSERT_EQ(g.imode_p, 1);
    const Imode_Record& r = g.imode[0];
    EXPECT_EQ(r.ID, 7);
    EXPECT_DOUBLE_EQ(r.VTOTAL, 562.5);
    EXPECT_EQ(r.VTOTAL_TOL, 2);
    EXPECT_EQ(r.COL3, 5);
    EXPECT_EQ(r.HTOTAL, 2200);
    EXPECT_EQ(r.HTOTAL_TOL, 4);
    EXPECT_STREQ(r.NAME, "1920x1080i60");
    EXPECT_EQ(r.ACT_HW, 1920);
    EXPECT_EQ(r.ACT_VW, 540);
    EXPECT_EQ(r.COL9, 9);
    EXPECT_EQ(r.FV, 6000);
    EXPECT_EQ(r.FV_TOL, 3);
    EXPECT_EQ(r.ACT_HST, 192);
    EXPECT_EQ(r.ACT_VST, 20);
    EXPECT_EQ(r.HS_W, 44);
    EXPECT_EQ(r.VS_W, 5);
    EXPECT_EQ(r.HS_POL, 1);
    EXPECT_EQ(r.VS_POL, 0);
    EXPECT_DOUBLE_EQ(r.PCLK, 74.25);
    EXPECT_EQ(r.IFORMAT, 0);
    EXPECT_EQ(r.COLOR_SPEC, 2);
    EXPECT_EQ(r.SF24, 0);
    EXPECT_EQ(r.SCAN_MODE, 1);
    EXPECT_EQ(r.ASP, 1777778);
    EXPECT_EQ(console.out, loaded(1));
}

// One input text and what the last loaded record must hold. count must be at least 1, because the
// test indexes record count - 1.
struct LineCase {
    const char* name;
    std::string rows;
    int count;
    int htotal;       // of the last row loaded
    const char* mode; // its NAME
    int act_hw;       // its ACT_HW
    int asp;          // its ASP
};

class ModeLineTest : public ModeTableTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ModeLineTest, SplitsAndCountsAsTheFileSays) {
    const LineCase& c = GetParam();
    load(c.rows);
    ASSERT_EQ(g.imode_p, c.count);
    EXPECT_EQ(console.out, loaded(c.count));
    const Imode_Record& r = g.imode[c.count - 1];
    EXPECT_EQ(r.HTOTAL, c.htotal);
    EXPECT_STREQ(r.NAME, c.mode);
    EXPECT_EQ(r.ACT_HW, c.act_hw);
    EXPECT_EQ(r.ASP, c.asp);
}

// Must stay above kLineCases: both are built at run time in order of definition, and some cases
// concatenate this string.
const std::string kRow =
    "0,1125,2,16,2200,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,"
    "2,0,0,1777778\n";

// A record is complete at its 24th token. With the blank in the name, p60 lands in ACT_HW and does
// not parse, ASP gets the 0 meant for SCAN_MODE, and 1777778 becomes token 25 and is dropped. The
// short line has 23 tokens, so its record is not counted and kRow fills it again, leaving a count
// of 1.
const LineCase kLineCases[] = {
    {"MixedSeparators",
     "0 , 1125,2\t16  2200,4 ,1920x1080p60,\t1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,"
     "1777778\n",
     1, 2200, "1920x1080p60", 1920, 1777778},
    {"EmptyFieldsVanish",
     "0,,1125,2,16,2200,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,"
     "1777778\n",
     1, 2200, "1920x1080p60", 1920, 1777778},
    // The second half of the name takes the ACT_HW column, which keeps its zero.
    {"ABlankInTheNameShiftsTheColumns",
     "0,1125,2,16,2200,4,1920x1080 p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,"
     "1777778\n",
     1, 2200, "1920x1080", 0, 0},
    {"TokensAfterThe24thAreIgnored",
     "0,1125,2,16,2200,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,1777778,"
     "99,98\n",
     1, 2200, "1920x1080p60", 1920, 1777778},
    {"AShortLineIsOverwrittenByTheNextFullOne",
     "5,750,2,4,1650,4,1280x720p60,1280,720,0,6000,3,260,25,40,5,0,0,74.25,0,2,0,0\n" + kRow, 1,
     2200, "1920x1080p60", 1920, 1777778},
    {"CrLfLineEnds",
     "0,1125,2,16,2200,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,"
     "1777778\r\n1,750,2,4,1650,4,1280x720p60,1280,720,0,6000,3,260,25,40,5,0,0,74.25,0,2,0,0,"
     "1777778\r\n",
     2, 1650, "1280x720p60", 1280, 1777778},
    {"BlankLinesAreSkipped", "\n" + kRow + "\r\n\n , \n" + kRow, 2, 2200, "1920x1080p60", 1920,
     1777778},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ModeLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeTableTest, ABadNumberKeepsTheFieldsPreviousContent) {
    // The first line has 23 tokens, so it leaves its values in record 0 without being counted. The
    // second reuses that record: x2200 and abc do not parse, so HTOTAL stays 1650 and PCLK 74.25,
    // while ID goes from 5 to 0. The third fills the untouched record 1, where the lone minus sign
    // leaves HTOTAL at 0.
    load("5,750,2,4,1650,4,1280x720p60,1280,720,0,6000,3,260,25,40,5,0,0,74.25,0,2,0,0\n"
         "0,1125,2,16,x2200,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,abc,0,2,0,0,1777778\n"
         "1,1125,2,16,-,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,1777778\n");
    ASSERT_EQ(g.imode_p, 2);
    EXPECT_EQ(g.imode[0].HTOTAL, 1650);
    EXPECT_DOUBLE_EQ(g.imode[0].PCLK, 74.25);
    EXPECT_EQ(g.imode[0].ID, 0);
    EXPECT_EQ(g.imode[1].HTOTAL, 0);
}

TEST_F(ModeTableTest, AMissingFileLeavesTheTableEmpty) {
    std::filesystem::remove(work_dir / "ORVANTA_SigModeTBL.csv");
    Load_Imode_TBL();
    EXPECT_EQ(console.out, "Error(load_imode_tbl): file could not open.\n");
    EXPECT_EQ(console.err, (std::filesystem::current_path() / "ORVANTA_SigModeTBL.csv").string() +
                               ": No such file or directory\n");
    EXPECT_EQ(g.imode_p, 0);
}

TEST_F(ModeTableTest, KeepsTheFirst250Rows) {
    std::string rows;
    // Row i carries ID i and HTOTAL 1000 + i, so record 249 must show 1249. A loader that wrapped
    // round or kept the newest rows would show other values.
    for (int i = 0; i < 260; ++i)
        rows += std::to_string(i) + ",1125,2,16," + std::to_string(1000 + i) +
                ",4,M,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,1777778\n";
    load(rows);
    EXPECT_EQ(g.imode_p, kModeTableRows);
    EXPECT_EQ(console.out, loaded(250));
    EXPECT_EQ(g.imode[0].HTOTAL, 1000);
    EXPECT_EQ(g.imode[249].ID, 249);
    EXPECT_EQ(g.imode[249].HTOTAL, 1249);
}

TEST_F(ModeTableTest, ALongNameIsCutTo51Characters) {
    std::string name(80, 'N');
    // Characters 50 and 51 become A and B, so the cut must keep the A as the last character and
    // drop the B. The columns after the name are checked as well, since the rest of the long token
    // must not spill into them.
    name.replace(50, 2, "AB");
    load("0,1125,2,16,2200,4," + name +
         ",1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,1777778\n");
    ASSERT_EQ(g.imode_p, 1);
    EXPECT_EQ(std::strlen(g.imode[0].NAME), 51u);
    EXPECT_EQ(std::string(g.imode[0].NAME), name.substr(0, 51));
    EXPECT_EQ(g.imode[0].ACT_HW, 1920);
    EXPECT_EQ(g.imode[0].ASP, 1777778);
}

} // namespace
} // namespace c812::test
