/*
 * Runs the two gamma table loaders against a simulated chip and checks the recorded bus requests
 * and the tables they carry. load() calls a loader, copies the requests and joins the bytes sent
 * to the data port into 16-bit entries. The tests then look at the control sequence, the shape of
 * the curves, the relation between both tables and the registers left behind. Requests pile up on
 * the board between loads, so a test that loads more than once clears them in between.
 */
#include "color/gamma.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using Kind = sim::ChipRequest::Kind;

// One loader on one channel. The channel decides the bank and the table decides the register
// numbers, so both channels of a table share the same offsets.
struct TableCase {
    const char* name;
    void (*load)(int ch);
    int channel;
    int bank;
    int control, address, data, select_first, select_second;
    int filler; // the seven entries after the curves
};

// Neighbouring cases switch channel and therefore bank. From the second case on, a load starts in
// the other block's bank and has to select its own.
const TableCase kTables[] = {
    {"table 1, channel 0", set_gamma1_tbl7, 0, 0x03, 0x3B, 0x3F, 0x40, 0x3D, 0x3E, 0x0FFF},
    {"table 1, channel 1", set_gamma1_tbl7, 1, 0x0E, 0x3B, 0x3F, 0x40, 0x3D, 0x3E, 0x0FFF},
    {"table 2, channel 0", set_gamma2_tbl7, 0, 0x03, 0x41, 0x45, 0x46, 0x43, 0x44, 0x7FFF},
    {"table 2, channel 1", set_gamma2_tbl7, 1, 0x0E, 0x41, 0x45, 0x46, 0x43, 0x44, 0x7FFF},
};

// Seven curves of 128 entries are 896, and the seven filler entries bring the total to 903. At two
// bytes each that makes 1806 data writes.
constexpr std::size_t kEntries = 903;

class GammaTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        // Drops the requests made while opening the chip; the sequence test counts requests
        // exactly.
        board->clear_requests();
    }

    // The requests of one load; the data port bytes paired into entries.
    struct Load {
        std::vector<sim::ChipRequest> requests;
        std::vector<int> entries;
        std::vector<std::uint8_t> bytes;
    };

    // The data register must match the loader, 0x40 for table 1 and 0x46 for table 2. With the
    // wrong one no bytes are collected and entries stays empty.
    Load load(void (*loader)(int), int ch, int data_reg) {
        loader(ch);
        Load result{board->requests(), {}, {}};
        for (const auto& r : result.requests)
            if (r.kind == Kind::write && r.reg == data_reg)
                result.bytes.push_back(static_cast<std::uint8_t>(r.value));
        // Joins the low byte first. The bound i + 1 keeps an odd last byte from being paired with
        // one past the end.
        for (std::size_t i = 0; i + 1 < result.bytes.size(); i += 2)
            result.entries.push_back(result.bytes[i] | (result.bytes[i + 1] << 8));
        return result;
    }
};

TEST_F(GammaTest, LoadsEachTableInOneBankWithItsControlSequence) {
    for (const TableCase& t : kTables) {
        SCOPED_TRACE(t.name);
        board->clear_requests();
        Load l = load(t.load, t.channel, t.data);
        const auto& r = l.requests;
        // One selection of the block's bank, then 3 + 1806 + 3 writes in it.
        ASSERT_EQ(r.size(), 1u + 3 + 2 * kEntries + 3);
        EXPECT_EQ(r[0],
                  (sim::ChipRequest{Kind::select, t.bank, 0x00, 1, std::uint32_t(t.bank), false}));
        EXPECT_TRUE(std::all_of(r.begin() + 1, r.end(), [&](const sim::ChipRequest& q) {
            return q.kind == Kind::write && q.bank == t.bank && !q.failed;
        }));
        // The control register is written as a 16-bit word before and after the data, and the
        // address is set to zero twice before the first entry.
        EXPECT_EQ(r[1], (sim::ChipRequest{Kind::write, t.bank, t.control, 2, 0x3C00, false}));
        EXPECT_EQ(r[2], (sim::ChipRequest{Kind::write, t.bank, t.address, 1, 0, false}));
        EXPECT_EQ(r[3], (sim::ChipRequest{Kind::write, t.bank, t.address, 1, 0, false}));
        auto tail = r.end() - 3;
        EXPECT_EQ(tail[0], (sim::ChipRequest{Kind::write, t.bank, t.control, 2, 0x0301, false}));
        EXPECT_EQ(tail[1], (sim::ChipRequest{Kind::write, t.bank, t.select_first, 1, 64, false}));
        EXPECT_EQ(tail[2], (sim::ChipRequest{Kind::write, t.bank, t.select_second, 1, 64, false}));
        ASSERT_EQ(l.entries.size(), kEntries);
        // The fillers follow the last curve, starting at index 896.
        EXPECT_THAT(std::vector(l.entries.end() - 7, l.entries.end()), ::testing::Each(t.filler));
    }
}

TEST_F(GammaTest, TableOneHoldsTheSevenCurvesAtEveryThirtySecondLevel) {
    Load l = load(set_gamma1_tbl7, 0, 0x40);
    ASSERT_EQ(l.entries.size(), kEntries);
    // The 128 samples cover 0 to 4064 in steps of 32.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(l.entries[i], 32 * i) << "curve 0 is the identity, entry " << i;
    // Curve n starts at index n x 128, so this is the beginning of the last and steepest curve.
    EXPECT_THAT(std::vector(l.entries.begin() + 6 * 128, l.entries.begin() + 6 * 128 + 4),
                ::testing::ElementsAre(0, 1, 5, 10));
    // Each steeper curve lies below the one before and rises monotonically.
    for (int n = 1; n < 7; ++n) {
        SCOPED_TRACE(n);
        for (int i = 1; i < 128; ++i) {
            // Equality is allowed, since neighbouring curves meet at the dark end, where values
            // are rounded to small integers.
            EXPECT_LE(l.entries[n * 128 + i], l.entries[(n - 1) * 128 + i]);
            EXPECT_GE(l.entries[n * 128 + i], l.entries[n * 128 + i - 1]);
        }
        EXPECT_GT(l.entries[n * 128 + 127], 4000) << "ends near full scale";
    }
}

TEST_F(GammaTest, TableTwoHoldsThirtyTwoLevelsInQuartersThenFullAndEmptyEntries) {
    Load l = load(set_gamma2_tbl7, 0, 0x46);
    ASSERT_EQ(l.entries.size(), kEntries);
    // Curve 0, x = 3968: 3968 x 4 = 0x3E00, low byte first.
    EXPECT_EQ(l.bytes[2 * 31], 0x00);
    EXPECT_EQ(l.bytes[2 * 31 + 1], 0x3E);
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        // Each block of 128 splits into 32 levels, 32 full entries and 64 zeros. The levels are
        // stored times four, which is why their two lowest bits are clear.
        const auto curve = l.entries.begin() + n * 128;
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(curve[k] & 3, 0) << k;
        EXPECT_THAT(std::vector(curve + 32, curve + 64), ::testing::Each(0x3FFF));
        EXPECT_THAT(std::vector(curve + 64, curve + 128), ::testing::Each(0));
    }
    // The last level is 31 x 128 x 4 = 15872, the 0x3E00 checked byte by byte above.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(l.entries[k], k * 128 * 4) << "curve 0 is the identity, entry " << k;
}

TEST_F(GammaTest, BothTablesSampleTheSameCurves) {
    std::vector<int> table1 = load(set_gamma1_tbl7, 1, 0x40).entries;
    // Without this the second load would also return the requests of the first.
    board->clear_requests();
    std::vector<int> table2 = load(set_gamma2_tbl7, 1, 0x46).entries;
    ASSERT_EQ(table1.size(), kEntries);
    ASSERT_EQ(table2.size(), kEntries);
    // Table 2's level 128 k is table 1's level 32 (4 k).
    for (int n = 0; n < 7; ++n)
        for (int k = 0; k < 32; ++k)
            ASSERT_EQ(table2[n * 128 + k], table1[n * 128 + 4 * k] * 4) << n << " " << k;
}

TEST_F(GammaTest, LeavesTheCurveSelectsOffInTheChip) {
    // Loading both tables in a row shows that the second leaves the selects and control word of
    // the first alone. Loading a table does not switch a curve on; a select has to be written
    // afterwards.
    set_gamma1_tbl7(1);
    set_gamma2_tbl7(1);
    for (int reg : {0x3D, 0x3E, 0x43, 0x44})
        EXPECT_EQ(board->chip().stored(0x0E, reg), kGammaNoCurve) << reg;
    EXPECT_EQ(board->chip().stored(0x0E, 0x3B, 2), 0x0301u);
    EXPECT_EQ(board->chip().stored(0x0E, 0x41, 2), 0x0301u);
    EXPECT_EQ(board->chip().stored(0x03, 0x3B, 2), 0u) << "channel 0's block untouched";
}

} // namespace
} // namespace c812::test
