/*
 * Checks the register writes that set_nr and its per-filter functions make for the block,
 * temporal, spatial and mosquito filters of one channel. A test puts filter levels and the input
 * format into g, calls a function, and compares the logged writes or the values left in the
 * simulated chip. When off, the block, temporal and mosquito filters write a single register,
 * while the spatial one also writes zero thresholds. Reading the log through writes_in empties it,
 * so a loop can check one call at a time.
 */
#include "pipeline/noise_reduction.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

// The noise-reduction bank of each channel.
constexpr int kBank[2] = {0x0A, 0x15};

// The bank is left out because writes_in checks it separately. The defaulted comparison is what
// lets ElementsAre and EXPECT_EQ compare whole writes.
struct Write {
    int reg;
    int width;
    std::uint32_t value;
    bool operator==(const Write&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages,
// which then show registers in hexadecimal like the tables here.
void PrintTo(const Write& w, std::ostream* os) {
    *os << std::hex << "{0x" << w.reg << ", " << w.width << ", 0x" << w.value << "}";
}

class NoiseReductionTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
        board->clear_requests();
    }

    // The writes made since the last call, all of which must be in the bank.
    std::vector<Write> writes_in(int bank) {
        std::vector<Write> writes;
        for (const sim::ChipRequest& r : board->requests()) {
            if (r.kind != Kind::write)
                continue;
            // This has to be a non-fatal check, because the ASSERT macros return without a value
            // and do not compile in a function that returns one.
            EXPECT_EQ(r.bank, bank) << "register 0x" << std::hex << r.reg;
            writes.push_back({r.reg, r.width, r.value});
        }
        // Reads go too, so the next call starts from an empty log.
        board->clear_requests();
        return writes;
    }

    std::uint32_t reg(int channel, int r, int width = 1) {
        return board->chip().stored(kBank[channel], r, width);
    }

    void set_input(int channel, int active_lines, int scan_mode) {
        g.PI_ACT_VW[channel] = active_lines;
        g.PI_SCAN_MODE[channel] = scan_mode;
    }
};

TEST_F(NoiseReductionTest, AllFiltersOffWriteOnlyTheirSwitches) {
    set_input(0, 1080, 0);
    set_nr(0);
    // The order shows the path through set_nr: block filter (0x45), temporal (0x08), spatial (0x7B
    // to 0x7F), then mosquito (0x15). The block control is 0x8000 rather than 0 because the input
    // is progressive.
    EXPECT_THAT(writes_in(kBank[0]),
                ElementsAre(Write{0x45, 2, 0x8000}, Write{0x08, 1, 0}, Write{0x7B, 1, 0},
                            Write{0x7E, 1, 0}, Write{0x7F, 1, 0}, Write{0x7C, 1, 0},
                            Write{0x7D, 1, 0}, Write{0x15, 1, 0}));
}

struct BlockOffCase {
    const char* name;
    int level;
    int active_lines;
    int scan_mode;
    std::uint32_t control;
};

TEST_F(NoiseReductionTest, BlockFilterOffOrUnknownFormatWritesOnlyItsControl) {
    // With no table to write, the control register carries only the scan type: 0x8000 for
    // progressive and 0 for interlaced. A valid level does not help when the active height matches
    // none of the known formats, as with 576 and 288 lines.
    const BlockOffCase cases[] = {
        {"level 2, 576 progressive lines: no table", 2, 576, 0, 0x8000},
        {"level 2, 288 lines per field: no table", 2, 288, 1, 0},
        {"off, interlaced", 0, 540, 1, 0},
        {"off, progressive", 0, 1080, 0, 0x8000},
        {"level 4 counts as off", 4, 480, 0, 0x8000},
        {"negative level counts as off", -1, 540, 1, 0},
    };
    for (const BlockOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int channel : {0, 1}) {
            g.PM_BNR[channel] = c.level;
            set_input(channel, c.active_lines, c.scan_mode);
            set_nr_block(channel);
            EXPECT_THAT(writes_in(kBank[channel]), ElementsAre(Write{0x45, 2, c.control}));
        }
    }
}

struct BlockCase {
    const char* name;
    int level;
    int active_lines;
    int scan_mode;
    std::uint32_t r45, r59, r5B, r60, r62, r76;
};

TEST_F(NoiseReductionTest, BlockFilterTableFollowsLevelAndActiveHeight) {
    // Progressive formats add 0x8000 to register 0x45, so 0x2297 becomes 0xA297 and 0x0C97 becomes
    // 0x8C97. Register 0x5B is a quarter of 0x59, rounded: 0x0AB (171) gives 0x2B (43). Registers
    // 0x60 and 0x62 repeat that pair for an interlaced format at level 1 and double it in the
    // other rows, as in 0x0AB to 0x156 for 720p.
    const BlockCase cases[] = {
        {"1080i level 1", 1, 540, 1, 0x2297, 0x180, 0x60, 0x180, 0x60, 0x30},
        {"1080i level 2", 2, 540, 1, 0x2297, 0x180, 0x60, 0x300, 0xC0, 0x24},
        {"1080i level 3", 3, 540, 1, 0x0C97, 0x180, 0x60, 0x300, 0xC0, 0x24},
        {"720p level 3", 3, 720, 0, 0x8C97, 0x0AB, 0x2B, 0x156, 0x56, 0x10},
        {"480i level 1", 1, 240, 1, 0x2297, 0x040, 0x10, 0x040, 0x10, 0x08},
        {"480p level 2", 2, 480, 0, 0xA297, 0x040, 0x10, 0x080, 0x20, 0x06},
        {"1080p level 1", 1, 1080, 0, 0xA297, 0x180, 0x60, 0x300, 0xC0, 0x24},
        // The format comes from the height alone: 480 lines are 480p even if interlaced.
        {"480 lines marked interlaced", 1, 480, 1, 0xA297, 0x040, 0x10, 0x080, 0x20, 0x06},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int channel : {0, 1}) {
            g.PM_BNR[channel] = c.level;
            set_input(channel, c.active_lines, c.scan_mode);
            set_nr_block(channel);
            std::vector<Write> writes = writes_in(kBank[channel]);
            // Fatal, so that front() and back() below are not called on an empty list.
            ASSERT_EQ(writes.size(), 40u);
            // Strictly rising numbers also mean that no register is written twice.
            for (std::size_t i = 1; i < writes.size(); ++i)
                EXPECT_GT(writes[i].reg, writes[i - 1].reg) << "in register order";
            EXPECT_EQ(writes.front(), (Write{0x45, 2, c.r45}));
            EXPECT_EQ(writes.back(), (Write{0x76, 1, c.r76}));
            EXPECT_EQ(reg(channel, 0x59, 2), c.r59);
            EXPECT_EQ(reg(channel, 0x5B, 2), c.r5B);
            EXPECT_EQ(reg(channel, 0x60, 2), c.r60);
            EXPECT_EQ(reg(channel, 0x62, 2), c.r62);
        }
    }
}

TEST_F(NoiseReductionTest, BlockFilterLevelValues) {
    struct Level {
        int level;
        std::uint32_t r47, r4C, r4D, r4E, r4F, r50;
    };
    // Register 0x47 rises by 0x10 with each level. Among the registers listed, levels 2 and 3
    // differ only there and in 0x50, where 0x10 drops to 0x06.
    const Level levels[] = {{1, 0x90, 0x20, 0x84, 0x41, 0x06, 0x10},
                            {2, 0xA0, 0x10, 0x42, 0x33, 0x04, 0x10},
                            {3, 0xB0, 0x10, 0x42, 0x33, 0x04, 0x06}};
    set_input(0, 1080, 0);
    for (const Level& l : levels) {
        SCOPED_TRACE(l.level);
        g.PM_BNR[0] = l.level;
        set_nr_block(0);
        EXPECT_EQ(reg(0, 0x47), l.r47);
        EXPECT_EQ(reg(0, 0x4C), l.r4C);
        EXPECT_EQ(reg(0, 0x4D), l.r4D);
        EXPECT_EQ(reg(0, 0x4E), l.r4E);
        EXPECT_EQ(reg(0, 0x4F), l.r4F);
        EXPECT_EQ(reg(0, 0x50), l.r50);
        // A few of the values common to every format and level.
        EXPECT_EQ(reg(0, 0x48), 0x40u);
        EXPECT_EQ(reg(0, 0x58), 0x10u);
        EXPECT_EQ(reg(0, 0x70), 0x12u);
        EXPECT_EQ(reg(0, 0x75), 0x08u);
    }
}

TEST_F(NoiseReductionTest, FormatTablesWriteNothingWithoutABlockLevel) {
    for (int level : {0, 4}) {
        g.PM_BNR[0] = level;
        // Called directly, not through set_nr_block, so this shows that each format function
        // checks the level for itself.
        set_nr_b_480i(0);
        set_nr_b_480p(0);
        set_nr_b_720p(0);
        set_nr_b_1080i(0);
        set_nr_b_1080p(0);
        // The request log holds reads as well, so the functions must return before they access the
        // chip at all.
        EXPECT_TRUE(board->requests().empty()) << "level " << level;
    }
}

TEST_F(NoiseReductionTest, TemporalFilterThresholdsByLevel) {
    struct Case {
        int level;
        std::vector<std::uint32_t> thresholds;
    };
    // Each row rises from left to right, and a higher level never has a larger threshold than a
    // lower one in the same place: the first goes from 18 through 17 to 0.
    const Case cases[] = {{1, {18, 20, 24, 27, 28, 29, 30}},
                          {2, {17, 18, 20, 22, 24, 26, 28}},
                          {3, {0, 8, 12, 16, 20, 24, 28}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g.PM_TNR[1] = c.level;
        set_nr_tpx(1);
        // The call writes 13 consecutive registers: the switch at 0x08, four fixed values, the
        // seven thresholds of the level, and a fixed 0x1F at 0x14.
        std::vector<std::uint32_t> expected = {3, 0x31, 0x75, 0xB9, 0xFD};
        expected.insert(expected.end(), c.thresholds.begin(), c.thresholds.end());
        expected.push_back(0x1F);
        std::vector<Write> writes = writes_in(kBank[1]);
        std::vector<std::uint32_t> values;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].reg, 0x08 + static_cast<int>(i));
            values.push_back(writes[i].value);
        }
        // Comparing the whole list also checks its length, which the loop above does not.
        EXPECT_THAT(values, ElementsAreArray(expected));
    }
}

TEST_F(NoiseReductionTest, TemporalLevelOutOfRangeIsOff) {
    // One value below the range, one above it and 0 itself must end the same way, with just the
    // switch cleared.
    for (int level : {0, 4, -2}) {
        g.PM_TNR[0] = level;
        set_nr_tpx(0);
        EXPECT_THAT(writes_in(kBank[0]), ElementsAre(Write{0x08, 1, 0})) << level;
    }
}

TEST_F(NoiseReductionTest, SpatialFiltersEnableAndThresholds) {
    struct Case {
        int horizontal, vertical;
        std::uint32_t enable, h_low, h_high, v_low, v_high;
    };
    // The switch register has 0x01 for horizontal and 0x10 for vertical, so both together give
    // 0x11. Both directions use the same thresholds: 0x42 and 0x96 at level 1, with 0x33 added to
    // each per level, giving 0x75 and 0xC9, then 0xA8 and 0xFC.
    const Case cases[] = {
        {2, 0, 0x01, 0x75, 0xC9, 0, 0},
        {0, 1, 0x10, 0, 0, 0x42, 0x96},
        {3, 3, 0x11, 0xA8, 0xFC, 0xA8, 0xFC},
        {1, 2, 0x11, 0x42, 0x96, 0x75, 0xC9},
        {0, 0, 0x00, 0, 0, 0, 0},
        // A level outside 1 to 3 still sets its switch, with zero thresholds.
        {5, 0, 0x01, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.horizontal << " V " << c.vertical);
        g.PM_HNR[0] = c.horizontal;
        g.PM_VNR[0] = c.vertical;
        set_nr_hvpx(0);
        // The horizontal pair 0x7E and 0x7F is written before the vertical pair 0x7C and 0x7D, so
        // these writes are not in register order.
        EXPECT_THAT(writes_in(kBank[0]),
                    ElementsAre(Write{0x7B, 1, c.enable}, Write{0x7E, 1, c.h_low},
                                Write{0x7F, 1, c.h_high}, Write{0x7C, 1, c.v_low},
                                Write{0x7D, 1, c.v_high}));
    }
}

TEST_F(NoiseReductionTest, MosquitoFilterByLevel) {
    struct Case {
        int level;
        std::uint32_t r1C, r22, r29, r2A, r2B, r2C, r2D, r34, r35;
    };
    const Case cases[] = {{1, 0x3F, 0x3F, 0x20, 0xD5, 0x7F, 0x18, 0x24, 0x40, 0x51},
                          {2, 0x7F, 0x7F, 0x3F, 0xD9, 0xFF, 0x18, 0x00, 0x40, 0x00},
                          {3, 0x7F, 0x7F, 0xFF, 0xD9, 0x6F, 0x00, 0x00, 0x00, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g.PM_MNR[1] = c.level;
        set_nr_mosq(1);
        std::vector<Write> writes = writes_in(kBank[1]);
        // The block runs from 0x15 to 0x3B without gaps, which makes 39 registers.
        ASSERT_EQ(writes.size(), 39u);
        for (std::size_t i = 0; i < writes.size(); ++i)
            EXPECT_EQ(writes[i].reg, 0x15 + static_cast<int>(i));
        EXPECT_EQ(reg(1, 0x15), 0x01u);
        EXPECT_EQ(reg(1, 0x16), 0x80u);
        EXPECT_EQ(reg(1, 0x1B), 0x08u);
        // Registers 0x1C and 0x1D share one value per level, and so do 0x22 and 0x23, which is why
        // the table has one column for each pair.
        EXPECT_EQ(reg(1, 0x1C), c.r1C);
        EXPECT_EQ(reg(1, 0x1D), c.r1C);
        EXPECT_EQ(reg(1, 0x21), 0x7Fu);
        EXPECT_EQ(reg(1, 0x22), c.r22);
        EXPECT_EQ(reg(1, 0x23), c.r22);
        EXPECT_EQ(reg(1, 0x28), 0xFCu);
        EXPECT_EQ(reg(1, 0x29), c.r29);
        EXPECT_EQ(reg(1, 0x2A), c.r2A);
        EXPECT_EQ(reg(1, 0x2B), c.r2B);
        EXPECT_EQ(reg(1, 0x2C), c.r2C);
        EXPECT_EQ(reg(1, 0x2D), c.r2D);
        EXPECT_EQ(reg(1, 0x34), c.r34);
        EXPECT_EQ(reg(1, 0x35), c.r35);
        EXPECT_EQ(reg(1, 0x3B), 0x00u);
    }
    // Level 7 follows level 3 here, and the single expected write means that the other 38
    // registers keep their level 3 values.
    g.PM_MNR[1] = 7;
    set_nr_mosq(1);
    EXPECT_THAT(writes_in(kBank[1]), ElementsAre(Write{0x15, 1, 0}));
}

TEST_F(NoiseReductionTest, AnyLevelSetTurnsTheMemoryPathOn) {
    EXPECT_FALSE(noise_reduction_on(0));
    // The arrays decay to pointers into g, so the assignments below change the real settings.
    for (int* level : {g.PM_HNR, g.PM_VNR, g.PM_TNR, g.PM_BNR, g.PM_MNR}) {
        level[1] = 4; // out of range still counts
        EXPECT_TRUE(noise_reduction_on(1));
        // A level belongs to one channel, so channel 0 must stay off while channel 1 is on.
        EXPECT_FALSE(noise_reduction_on(0));
        // Cleared again so that the next filter is tested on its own.
        level[1] = 0;
    }
    EXPECT_FALSE(noise_reduction_on(1));
}

} // namespace
} // namespace c812::test
