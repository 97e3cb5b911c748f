#include "sim/gamma_tables.h"

#include "color/gamma.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace c812::sim {
namespace {

using GammaTablesTest = test::SimFixture;

// Both tables of both blocks as the program loads them at start-up, read
// back as curves: the power laws of exponent 1.0 to 1.6, within a level of
// the table's own resolution.
TEST_F(GammaTablesTest, TheLoadedTablesGiveThePowerLawCurves) {
    open_chip();
    for (int block = 0; block < 2; ++block) {
        set_gamma1_tbl7(block);
        set_gamma2_tbl7(block);
    }
    const GammaTables& tables = board->chip().gamma_tables();
    for (int block = 0; block < 2; ++block)
        for (int table = 0; table < 2; ++table) {
            EXPECT_TRUE(tables.in_use(board->chip().registers(), block, table));
            for (int curve = 0; curve < 7; ++curve)
                for (int x = 0; x <= 4095; x += 45) {
                    const double p = (10 + curve) * 0.1;
                    const double want = 4095 * std::pow(x / 4095.0, p);
                    // Table 2 samples every 128 levels: its chords lie further off the curve.
                    EXPECT_NEAR(tables.level(block, table, curve, x), want, table == 0 ? 2 : 6)
                        << "block " << block << " table " << table << " curve " << curve
                        << " level " << x;
                }
            EXPECT_EQ(tables.level(block, table, 0, 4095), 4095);
            EXPECT_EQ(tables.level(block, table, 6, 0), 0);
        }
    EXPECT_EQ(GammaTables::curve_of(64), -1);
    EXPECT_EQ(GammaTables::curve_of(2), 2);
}

} // namespace
} // namespace c812::sim
