/*
 * Checks the sharpening filter that set_sharpness writes for each channel and the compensation
 * levels that Sharpness_H_Compensate_Fun stores. The first part runs on a simulated chip: levels
 * and window sizes go into the globals, and written() turns the trace into 14 register values,
 * seven horizontal and then seven vertical. The second part needs no chip, because the function
 * takes sizes and leaves its result in the globals. The two meet in the compensation fields, which
 * set_sharpness adds to a level that is not negative.
 */
#include "color/sharpness.h"

#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace c812::test {
namespace {

using ::testing::ElementsAre;

using Filter = std::array<int, 7>; // mode, taps t0..t4, level

// Written when level and compensation are both zero: all seven registers are cleared, the centre
// tap included.
constexpr Filter kOff = {0, 0, 0, 0, 0, 0, 0};
// The suffix is the output to input ratio that selects the row. Read as signed bytes, the outer
// taps here are 31, -27, -31 and -5, which sum to -32. Thus t0 + 2(t1 + t2 + t3 + t4) is 64 - 64 =
// 0, and the same holds for the next two rows.
constexpr std::array<int, 5> kAbove2_5 = {0x40, 0x1F, 0xE5, 0xE1, 0xFB};
constexpr std::array<int, 5> kAbove2_0 = {0x40, 0x16, 0xE0, 0xF7, 0xF3};
constexpr std::array<int, 5> kAbove1_25 = {0x40, 0x0A, 0xE0, 0x0A, 0xEC};
constexpr std::array<int, 5> kUpTo1_25 = {0x40, 0x38, 0x38, 0x38, 0x38};

// Mode 2: the taps come from the scaling ratio alone, and the strength goes into the level
// register.
Filter sharpen(const std::array<int, 5>& taps, int level) {
    return {2, taps[0], taps[1], taps[2], taps[3], taps[4], level};
}

// Mode 1: the strength lies in the taps and the level register is 0. The softening rows used here
// keep t0 + 2(t1 + t2 + t3 + t4) = 64, for example 52 + 2(4 + 2), so a flat area keeps its
// brightness.
Filter soften(std::array<int, 5> taps) {
    return {1, taps[0], taps[1], taps[2], taps[3], taps[4], 0};
}

class SharpnessTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
    }

    // The filter registers of one direction as written, in write order.
    std::vector<int> written(int channel) {
        std::vector<int> values;
        for (const std::string& line : take_trace()) {
            unsigned bank = 0, reg = 0, width = 0, value = 0;
            // Lines that are not writes fail the match and are skipped. Every write must be one
            // byte wide and in the channel's filter bank, so a stray write elsewhere is reported
            // here.
            if (std::sscanf(line.c_str(), "W %X %X %u %X", &bank, &reg, &width, &value) == 4) {
                EXPECT_EQ(bank, channel == 1 ? 0x0Fu : 0x04u) << line;
                EXPECT_EQ(width, 1u) << line;
                values.push_back(static_cast<int>(value));
            }
        }
        return values;
    }

    static std::vector<int> both(const Filter& h, const Filter& v) {
        std::vector<int> values(h.begin(), h.end());
        values.insert(values.end(), v.begin(), v.end());
        return values;
    }
};

TEST_F(SharpnessTest, RegistersAreWrittenModeTapsThenLevel) {
    // Softening horizontally and sharpening vertically puts both modes into one trace. The
    // vertical ratio is 1080 / 720 = 1.5, which selects the row above 1.25.
    g.PM_HSHARP[1] = -3;
    g.PM_VSHARP[1] = 4;
    g.PM_IWIN_VW[1] = 720;
    g.PM_OWIN_VW[1] = 1080;
    set_sharpness(1);
    EXPECT_THAT(take_trace(),
                ElementsAre("S 0F", "W 0F 10 1 00000001", "W 0F 14 1 00000034",
                            "W 0F 15 1 00000004", "W 0F 16 1 00000002", "W 0F 17 1 00000000",
                            "W 0F 18 1 00000000", "W 0F 11 1 00000000", "W 0F 19 1 00000002",
                            "W 0F 1D 1 00000040", "W 0F 1E 1 0000000A", "W 0F 1F 1 000000E0",
                            "W 0F 20 1 0000000A", "W 0F 21 1 000000EC", "W 0F 1A 1 00000004"));
}

TEST_F(SharpnessTest, HorizontalLevels) {
    struct Case {
        int level, compensation, in_width, out_width;
        Filter h;
    };
    // Compensation is added at level zero and above, so 5 + 5 gives 10, while -1 with 3 still
    // softens. Softening stops at -10, and levels far below that give the same taps. The ratio
    // limits belong to the lower row: 2000 / 800 is exactly 2.5 and takes the row above 2.0.
    // Positive levels are not clamped, and just the low byte arrives: 300 becomes 44.
    const Case cases[] = {
        {-3, 0, 720, 1920, soften({52, 4, 2, 0, 0})},
        {-1, 3, 720, 1920, soften({60, 2, 0, 0, 0})}, // no compensation on softening
        {-10, 0, 720, 1920, soften({24, 3, 5, 6, 6})},
        {-11, 0, 720, 1920, soften({24, 3, 5, 6, 6})},
        {-32768, 0, 720, 1920, soften({24, 3, 5, 6, 6})},
        {0, 0, 720, 1920, kOff},
        {0, 2, 720, 1920, sharpen(kAbove2_5, 2)},
        {5, 0, 720, 1920, sharpen(kAbove2_5, 5)},
        {5, 5, 720, 1920, sharpen(kAbove2_5, 10)},
        {1, 0, 800, 2000, sharpen(kAbove2_0, 1)}, // exactly 2.5
        {1, 0, 800, 2001, sharpen(kAbove2_5, 1)},
        {1, 0, 960, 1920, sharpen(kAbove1_25, 1)}, // exactly 2.0
        {1, 0, 1024, 1280, sharpen(kUpTo1_25, 1)}, // exactly 1.25
        {1, 0, 1024, 1281, sharpen(kAbove1_25, 1)},
        {1, 0, 1920, 640, sharpen(kUpTo1_25, 1)},
        {1, 0, 0, 1920, sharpen(kUpTo1_25, 1)}, // empty input window: unscaled
        {300, 0, 720, 720, sharpen(kUpTo1_25, 300 & 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " + " << c.compensation << ", " << c.in_width
                                        << " -> " << c.out_width);
        g.PM_HSHARP[0] = c.level;
        g.Sharpness_H_Compensate[0] = static_cast<std::uint8_t>(c.compensation);
        g.PM_IWIN_HW[0] = c.in_width;
        g.PM_OWIN_HW[0] = c.out_width;
        set_sharpness(0);
        auto values = written(0);
        // Seven values per direction. The check has to stop the test here, as the slices below
        // rely on the length.
        ASSERT_EQ(values.size(), 14u);
        EXPECT_EQ(std::vector(values.begin(), values.begin() + 7),
                  std::vector(c.h.begin(), c.h.end()));
    }
}

TEST_F(SharpnessTest, VerticalRatioCountsFieldLines) {
    struct Case {
        int level, compensation, in_lines, scan_mode, out_lines;
        Filter v;
    };
    // With scan mode 1 the input lines are those of one field and count double: 540 lines shown at
    // 1080 are 1080 / 1080 = 1.0, whereas the same numbers with scan mode 0 give 2.0.
    const Case cases[] = {
        {3, 0, 540, 1, 1080, sharpen(kUpTo1_25, 3)},  // 1080i field shown 1080 high: 1.0
        {3, 0, 540, 0, 1080, sharpen(kAbove1_25, 3)}, // 2.0
        {3, 0, 480, 0, 1200, sharpen(kAbove2_0, 3)},  // exactly 2.5
        {3, 0, 240, 1, 1200, sharpen(kAbove2_0, 3)},
        {3, 0, 0, 1, 1080, sharpen(kUpTo1_25, 3)},
        {0, 1, 360, 0, 1080, sharpen(kAbove2_5, 1)},
        {-6, 1, 360, 0, 1080, soften({40, 4, 4, 4, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " + " << c.compensation << ", " << c.in_lines
                                        << "/" << c.scan_mode << " -> " << c.out_lines);
        g.PM_VSHARP[0] = c.level;
        g.Sharpness_V_Compensate[0] = static_cast<std::uint8_t>(c.compensation);
        g.PM_IWIN_VW[0] = c.in_lines;
        g.PI_SCAN_MODE[0] = c.scan_mode;
        g.PM_OWIN_VW[0] = c.out_lines;
        set_sharpness(0);
        auto values = written(0);
        ASSERT_EQ(values.size(), 14u);
        EXPECT_EQ(std::vector(values.begin() + 7, values.end()),
                  std::vector(c.v.begin(), c.v.end()));
    }
}

TEST_F(SharpnessTest, EachDirectionUsesItsOwnLevelAndCompensation) {
    g.PM_HSHARP[0] = 0;
    g.PM_VSHARP[0] = 0;
    g.Sharpness_H_Compensate[0] = 0;
    g.Sharpness_V_Compensate[0] = 3;
    // Equal input and output heights select the row up to 1.25. With both levels at zero, just the
    // vertical compensation can switch a filter on.
    g.PM_IWIN_VW[0] = g.PM_OWIN_VW[0] = 1080;
    set_sharpness(0);
    EXPECT_EQ(written(0), both(kOff, sharpen(kUpTo1_25, 3)));
}

TEST_F(SharpnessTest, StoredLevelsAreTheHostsAfterTheCall) {
    g.PM_HSHARP[1] = 4;
    g.PM_VSHARP[1] = -2;
    g.Sharpness_H_Compensate[1] = 2;
    g.Sharpness_V_Compensate[1] = 5;
    set_sharpness(1);
    // The sum of level and compensation must stay local to the call. If it were stored, 4 + 2
    // would become 6 and the next call would add 2 again.
    EXPECT_EQ(g.PM_HSHARP[1], 4);
    EXPECT_EQ(g.PM_VSHARP[1], -2);
    EXPECT_EQ(g.Sharpness_H_Compensate[1], 2);
    EXPECT_EQ(g.Sharpness_V_Compensate[1], 5);
}

TEST_F(SharpnessTest, ChannelsKeepTheirOwnSettings) {
    // Opposite settings on the channels make a mix-up visible: channel 1 must be off while channel
    // 0 softens.
    g.PM_HSHARP[0] = -5;
    g.PM_VSHARP[0] = -5;
    g.PM_HSHARP[1] = 0;
    g.PM_VSHARP[1] = 0;
    set_sharpness(1);
    EXPECT_EQ(written(1), both(kOff, kOff));
    for (int stray : {2, -1}) {
        SCOPED_TRACE(stray);
        set_sharpness(stray);
        // Calling written(0) also checks the bank, so a stray channel number must land in bank
        // 0x04 with channel 0's taps.
        EXPECT_EQ(written(0), both(soften({44, 4, 4, 2, 0}), soften({44, 4, 4, 2, 0})));
    }
}

TEST(SharpnessCompensationTest, LevelFollowsTheStrongerReduction) {
    struct Case {
        int in_width, in_height, out_width, out_height;
        int level;
    };
    // Each direction gets a level from its own output to input ratio, and the larger level is
    // stored for both. In the 600 by 900 case, 0.6 alone gives 1 and 0.9 gives 2, so the result is
    // 2. Picking the smaller ratio first would wrongly give 1.
    const Case cases[] = {
        {1000, 1000, 450, 1000, 5}, // 0.45
        {1000, 1000, 500, 1000, 2}, // 0.5
        {1000, 1000, 600, 1000, 1},
        {1000, 1000, 800, 1000, 2}, // 0.8 in single precision lies just above 0.8
        {1000, 1000, 950, 1000, 2}, // 0.95 in single precision lies just below 0.95
        {1000, 1000, 960, 1000, 0},
        {1000, 1000, 1000, 1000, 0},
        {720, 480, 1920, 1080, 0},
        {1000, 1000, 600, 900, 2},
        {1000, 1000, 1000, 300, 5},
        {1440, 540, 0, 0, 5}, // a pass without a visible part
        {0, 0, 1920, 1080, 0},
        {0, 1000, 1920, 600, 1}, // an empty direction counts as unscaled
    };
    for (int channel : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << channel << ": " << c.in_width << "x" << c.in_height
                                            << " -> " << c.out_width << "x" << c.out_height);
            // Clears both channels before each case, so the zeros expected on the other channel
            // cannot be leftovers.
            g = Globals{};
            Sharpness_H_Compensate_Fun(channel, c.in_width, c.in_height, c.out_width, c.out_height);
            EXPECT_EQ(g.Sharpness_H_Compensate[channel], c.level);
            EXPECT_EQ(g.Sharpness_V_Compensate[channel], c.level);
            EXPECT_EQ(g.Sharpness_H_Compensate[1 - channel], 0);
            EXPECT_EQ(g.Sharpness_V_Compensate[1 - channel], 0);
        }
    }
    // The globals outlive this test; resetting them keeps these levels out of tests that run
    // later.
    g = Globals{};
}

TEST(SharpnessCompensationTest, StrayChannelSetsTheFirstChannel) {
    g = Globals{};
    // A ratio of 0.45 gives level 5, which cannot be mistaken for the cleared value 0.
    Sharpness_H_Compensate_Fun(7, 1000, 1000, 450, 1000);
    EXPECT_EQ(g.Sharpness_H_Compensate[0], 5);
    EXPECT_EQ(g.Sharpness_H_Compensate[1], 0);
    g = Globals{};
}

} // namespace
} // namespace c812::test
