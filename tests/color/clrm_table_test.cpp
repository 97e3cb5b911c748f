/*
 * Checks the memory-colour warp at three levels: single entries, the windows each colour can
 * affect, and the register traffic that writes the table to the chip. Tables computed in one go by
 * full_table serve as the reference, and the tables built up in the simulated chip must equal
 * them. Window updates rewrite only part of a table, so their result depends on the windows
 * holding every entry their amount can move. The last tests cover updates that overlap on both
 * channels and their cancellation.
 */
#include "color/clrm_table.h"
#include "color/clrm_warp.h"

#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using Kind = sim::ChipRequest::Kind;

// The three amounts in the order clrm_regions and set_clrm take them; the cases use values from 0
// to 255.
struct Amounts {
    int blue, green, skin;
};

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

// Unpacks x from bits 0 to 9 and y from bits 10 to 19.
Point point_of(std::uint32_t entry) {
    return {static_cast<int>(entry & 0x3FF), static_cast<int>((entry >> 10) & 0x3FF)};
}

Point warped(Amounts a, int row, int column) {
    return point_of(clrm_entry(clrm_regions(a.blue, a.green, a.skin), row, column));
}

// Index i is row times 64 plus column, so entry 1182 is row 18, column 30.
sim::ChromaTable::Table full_table(Amounts a) {
    sim::ChromaTable::Table t{};
    ClrmRegions regions = clrm_regions(a.blue, a.green, a.skin);
    for (int i = 0; i < kChromaTableEntries; ++i)
        t[static_cast<std::size_t>(i)] = clrm_entry(regions, i / 64, i % 64);
    return t;
}

TEST(ClrmWarp, WorkedEntries) {
    struct Case {
        const char* name;
        Amounts amounts;
        int row, column;
        Point expected;
    };
    // Without correction a point is (column times 16, row times 16). Row 40, column 28 starts at
    // (448, 640), and skin 5 moves it to (452, 666). Row 24, column 26 starts at (416, 384), and
    // green 30 would push it out of range, so it ends at (0, 0).
    const Case cases[] = {
        {"no correction is the identity", {0, 0, 0}, 18, 30, {480, 288}},
        {"blue 5 moves one unit toward its centre", {5, 0, 0}, 18, 30, {481, 288}},
        {"skin 5", {0, 0, 5}, 40, 28, {452, 666}},
        {"green 30 clamps at the left edge", {0, 30, 0}, 24, 26, {0, 0}},
        {"blue 128 reaches above its core rows", {128, 0, 0}, 17, 32, {525, 276}},
        {"far from every region nothing moves", {255, 255, 255}, 0, 63, {1008, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(warped(c.amounts, c.row, c.column), c.expected);
    }
    // The packed entry: bytes E0 81 04 00 for (480, 288).
    EXPECT_EQ(clrm_entry(clrm_regions(0, 0, 0), 18, 30), 0x000481E0u);
}

TEST(ClrmWarp, DisabledRegionAndCentreLeaveThePointAlone) {
    // Both start at 0, so the checks pass only if calc_clrm writes its results even when the
    // region is disabled.
    double x = 0, y = 0;
    calc_clrm(100.5, 200.25, 0, 0, 0, 0, 0, 0, 0, 0, 0, &x, &y);
    EXPECT_EQ(x, 100.5);
    EXPECT_EQ(y, 200.25);
    // Blue is at index 1 of the regions, although its window comes first in the table of windows
    // further down. At the centre itself even the full amount 255 must return the point exactly.
    const ClrmRegion blue = clrm_regions(255, 0, 0)[1];
    calc_clrm(blue.cx, blue.cy, blue.cx, blue.cy, blue.tx, blue.ty, blue.p4, blue.p5, blue.r,
              blue.s, blue.enable, &x, &y);
    EXPECT_EQ(x, blue.cx);
    EXPECT_EQ(y, blue.cy);
}

class ClrmTableTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
    }
    const sim::ChromaTable::Table& table(int ch) { return board->chip().chroma_table(ch); }
    // Register 4B takes the control values that frame an update: 2, 6, 7 for a whole table and 7,
    // 7 for a single row of a window.
    std::vector<int> control_writes(int bank) {
        std::vector<int> values;
        for (const sim::ChipRequest& r : board->requests())
            if (r.kind == Kind::write && r.bank == bank && r.reg == 0x4B)
                values.push_back(static_cast<int>(r.value));
        return values;
    }
    // Rows written, in order, from the index writes (two per row).
    std::vector<int> rows_written(int bank) {
        std::vector<int> rows;
        std::vector<int> bytes;
        for (const sim::ChipRequest& r : board->requests())
            if (r.kind == Kind::write && r.bank == bank && r.reg == 0x4C)
                bytes.push_back(static_cast<int>(r.value));
        // The low byte comes first: 15 and 04 hex make index 1045, and dividing by 64 gives row
        // 16. A byte left without a partner is ignored.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            rows.push_back((bytes[i] | bytes[i + 1] << 8) / 64);
        return rows;
    }
    void set_amounts(int ch, Amounts a) {
        g.PM_CLRM1[ch] = a.blue;
        g.PM_CLRM2[ch] = a.green;
        g.PM_CLRM3[ch] = a.skin;
    }
    void finish_updates() {
        // continue_clrm returns false once nothing is left. The limit turns an update that never
        // ends into a failed comparison instead of a hang.
        for (int pass = 0; pass < 1000 && continue_clrm(); ++pass) {
        }
    }
};

TEST_F(ClrmTableTest, WholeTableInOneCallWithTheIdentityControlSequence) {
    board->clear_requests();
    set_clrm(1, 0, 0, 0, kClrmWholeTable);
    EXPECT_THAT(control_writes(0x10), ::testing::ElementsAre(2, 6, 7));
    // There are 64 index writes for 4096 entries, so the index is set once per row and the chip
    // moves on by itself within it.
    EXPECT_EQ(rows_written(0x10).size(), 64u);
    EXPECT_EQ(g.PM_CNT_CLRM[1], 0);
    EXPECT_EQ(table(1), full_table({0, 0, 0}));
    EXPECT_EQ(point_of(table(1)[18 * 64 + 30]), (Point{480, 288}));
    // Four single-byte writes per entry to the data port.
    int data_writes = 0;
    for (const sim::ChipRequest& r : board->requests())
        data_writes += r.kind == Kind::write && r.reg == 0x4D && r.width == 1;
    EXPECT_EQ(data_writes, 4 * 4096);
    EXPECT_EQ(table(0), sim::ChromaTable::Table{}) << "channel 0's table untouched";
}

TEST_F(ClrmTableTest, AWindowUpdateWritesOneRowPerCall) {
    struct Case {
        const char* name;
        int type;
        int first_row, last_row, columns;
    };
    // Rows are inclusive at both ends. Blue covers rows 16 to 47, which is 32 rows and so 32
    // calls, with 4 times 32 times 28, or 3584, data bytes in all.
    const Case cases[] = {
        {"blue", kClrmBlueWindow, 16, 47, 28},
        {"green", kClrmGreenWindow, 19, 47, 16},
        {"skin", kClrmSkinWindow, 33, 53, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int rows = c.last_row - c.first_row + 1;
        board->clear_requests();
        set_clrm(0, 5, 5, 5, c.type);
        EXPECT_THAT(rows_written(0x05), ::testing::ElementsAre(c.first_row));
        EXPECT_THAT(control_writes(0x05), ::testing::ElementsAre(7, 7));
        // PM_CNT_CLRM holds the rows still to write, 31 after the first blue call, and reaches 0
        // with the last row.
        EXPECT_EQ(g.PM_CNT_CLRM[0], rows - 1);
        for (int call = 1; call < rows; ++call)
            set_clrm(0, 5, 5, 5, c.type);
        EXPECT_EQ(g.PM_CNT_CLRM[0], 0);
        std::vector<int> expected;
        for (int r = c.first_row; r <= c.last_row; ++r)
            expected.push_back(r);
        EXPECT_EQ(rows_written(0x05), expected);
        int data_writes = 0;
        for (const sim::ChipRequest& r : board->requests())
            data_writes += r.kind == Kind::write && r.reg == 0x4D;
        EXPECT_EQ(data_writes, 4 * rows * c.columns);
    }
}

// Whatever the other amounts, an entry outside a window does not depend on
// that window's amount; the cases include the far reaches behind a strong
// skin warp.
TEST(ClrmWindows, HoldEveryEntryTheirAmountChanges) {
    struct Case {
        const char* name;
        int type;
        Amounts base; // the amount of the window's own region is varied
    };
    const Case cases[] = {
        {"blue alone", kClrmBlueWindow, {0, 0, 0}},
        {"blue behind skin 255", kClrmBlueWindow, {0, 0, 255}},
        {"blue behind skin 152 and green 128", kClrmBlueWindow, {0, 128, 152}},
        {"green alone", kClrmGreenWindow, {0, 0, 0}},
        {"green behind skin 220", kClrmGreenWindow, {0, 0, 220}},
        {"green behind blue 255 and skin 128", kClrmGreenWindow, {255, 0, 128}},
        {"skin alone", kClrmSkinWindow, {0, 0, 0}},
        {"skin before blue and green 255", kClrmSkinWindow, {255, 255, 0}},
    };
    // First and last row, then first and last column, all inclusive. The array is indexed by the
    // window type, so its order has to follow the values of the constants.
    const int windows[3][4] = {{16, 47, 21, 48}, {19, 47, 21, 36}, {33, 53, 18, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int* w = windows[c.type];
        sim::ChromaTable::Table base = full_table(c.base);
        for (int amount : {1, 30, 128, 244, 255}) {
            Amounts a = c.base;
            (c.type == kClrmBlueWindow    ? a.blue
             : c.type == kClrmGreenWindow ? a.green
                                          : a.skin) = amount;
            sim::ChromaTable::Table t = full_table(a);
            for (int i = 0; i < kChromaTableEntries; ++i) {
                int row = i / 64, column = i % 64;
                bool inside = row >= w[0] && row <= w[1] && column >= w[2] && column <= w[3];
                if (!inside) {
                    ASSERT_EQ(t[i], base[i])
                        << "amount " << amount << " row " << row << " column " << column;
                }
            }
        }
    }
    // The reaches that the windows hold beyond the regions' cores.
    EXPECT_NE(warped({255, 0, 0}, 16, 30), warped({0, 0, 0}, 16, 30));
    // These points lie on the first or last row of their windows and do move, so those edges can't
    // be drawn in without leaving old values behind.
    EXPECT_NE(warped({1, 0, 255}, 47, 24), warped({0, 0, 255}, 47, 24));
    EXPECT_NE(warped({0, 244, 220}, 47, 32), warped({0, 0, 220}, 47, 32));
}

TEST_F(ClrmTableTest, AWindowUpdateGivesTheFullTable) {
    // Start from a full table with old amounts, then change each amount in turn.
    set_amounts(0, {128, 0, 0});
    set_clrm(0, 128, 0, 0, kClrmWholeTable);
    // Each step changes just the amount its window belongs to and builds on the table left by the
    // step before. A step that changed a second amount would leave old entries outside the window.
    const std::pair<int, Amounts> steps[] = {
        {kClrmBlueWindow, {255, 0, 0}},
        {kClrmSkinWindow, {255, 0, 255}},
        {kClrmGreenWindow, {255, 244, 255}},
        {kClrmBlueWindow, {3, 244, 255}},
    };
    for (const auto& [type, amounts] : steps) {
        // clrm_window_update gets no amounts as arguments, so they must be in g before the call.
        set_amounts(0, amounts);
        clrm_window_update(0, type);
        finish_updates();
        EXPECT_EQ(table(0), full_table(amounts))
            << amounts.blue << " " << amounts.green << " " << amounts.skin;
    }
}

TEST_F(ClrmTableTest, UpdatesOfBothChannelsFinishWithTheirOwnWindows) {
    set_clrm(0, 0, 0, 0, kClrmWholeTable);
    set_clrm(1, 0, 0, 0, kClrmWholeTable);
    // Green on channel 1, then the host works on channel 0 while it runs.
    set_amounts(1, {0, 40, 0});
    clrm_window_update(1, kClrmGreenWindow);
    set_amounts(0, {0, 0, 90});
    clrm_window_update(0, kClrmSkinWindow);
    continue_clrm();
    // Blue on channel 0 while its skin update is in progress, then skin again.
    set_amounts(0, {70, 0, 90});
    clrm_window_update(0, kClrmBlueWindow);
    // The skin amount changes from 90 to 100 while its earlier update may have written rows
    // already. The repeated request must not be dropped as a duplicate, or those rows would keep
    // the value for 90.
    set_amounts(0, {70, 0, 100});
    clrm_window_update(0, kClrmSkinWindow);
    // Makes sure that channel 1's update is still open at this point, so the two channels really
    // do overlap.
    EXPECT_NE(g.PM_CNT_CLRM[1], 0);
    finish_updates();
    EXPECT_EQ(g.PM_CNT_CLRM[0], 0);
    EXPECT_EQ(g.PM_CNT_CLRM[1], 0);
    EXPECT_FALSE(continue_clrm()) << "nothing left once both are done";
    EXPECT_EQ(table(0), full_table({70, 0, 100}));
    EXPECT_EQ(table(1), full_table({0, 40, 0}));
}

// Two updates are requested so that one is waiting behind the other when the cancel comes. The
// requests are cleared after it, so the test speaks for what later calls write.
TEST_F(ClrmTableTest, CancelDropsTheUpdateInProgressAndTheQueue) {
    set_amounts(0, {10, 10, 0});
    clrm_window_update(0, kClrmBlueWindow);
    clrm_window_update(0, kClrmGreenWindow);
    cancel_clrm(0);
    board->clear_requests();
    EXPECT_FALSE(continue_clrm());
    EXPECT_TRUE(board->requests().empty());
}

} // namespace
} // namespace c812::test
