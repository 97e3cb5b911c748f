// Channel builds on the simulated board after a start-up: the update-control
// bracket, colour key, rotation bookkeeping, genlock and the dual-input sequence.
#include "app/main_loop.h"
#include "control/input_selection.h"
#include "core/globals.h"
#include "pipeline/picture_builder.h"
#include "support/build_marker.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace c812 {
namespace {

using test::kBuildMarker;

// Helpers for two kinds of check. The trace is compared as whole text lines of the form "W bank
// register width value", with "R" for a read, while stored asks the simulated chip what a register
// holds after the build.
class PictureBuilderTest : public test::StartedFixture {
  protected:
    int stored(int bank, int reg) { return board->chip().stored(bank, reg); }
    // Returns t.size() when the line is absent, which is why callers assert that the result is
    // below the size before indexing with it. The start position must not lie past the end of the
    // trace.
    static std::size_t find(const std::vector<std::string>& t, const std::string& line,
                            std::size_t from = 0) {
        auto it = std::find(t.begin() + static_cast<long>(from), t.end(), line);
        return static_cast<std::size_t>(it - t.begin());
    }
    static int count(const std::vector<std::string>& t, const std::string& line) {
        return static_cast<int>(std::count(t.begin(), t.end(), line));
    }
};

TEST_F(PictureBuilderTest, ABuildIsBracketedAndEndsWithTheOutputFrameWait) {
    build_picture(0);
    std::vector<std::string> t = take_trace();
    std::size_t first_write =
        std::find_if(t.begin(), t.end(),
                     [](const std::string& l) { return l.rfind("W ", 0) == 0; }) -
        t.begin();
    ASSERT_LT(first_write, t.size());
    EXPECT_EQ(t[first_write], kBuildMarker);
    std::size_t end = find(t, "W 00 04 2 00001D49");
    ASSERT_LT(end, t.size());
    std::size_t wait = find(t, "W 17 74 4 000000F4", end);
    ASSERT_LT(wait, t.size());
    // Only the frame-status polls follow the wait's arming.
    for (std::size_t i = wait + 1; i < t.size(); ++i)
        EXPECT_EQ(t[i].rfind("R 17 7C 4", 0), 0u) << t[i];
    EXPECT_EQ(test::count_builds(t), 1);
}

TEST_F(PictureBuilderTest, ColourKeyRegisters) {
    struct Case {
        int key, side, alpha;
        int r6e, r70;
    };
    const std::vector<Case> cases = {
        {1, 1, 80, 0x00, 0},  // inside: 64 - 80 clamps to 0
        {1, 1, 20, 0x00, 44}, // inside: 64 - alpha
        {1, 0, 20, 0x40, 20}, // outside: the alpha itself
    };
    // The three cases run on one board without a restart, so each build has to overwrite all four
    // registers left by the case before. Outside, 0x6E and 0x6F go back from 0x00 to 0x40, which
    // is the 64 the alpha is subtracted from inside.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " alpha " << c.alpha);
        g.PM_COLOR_KEY = c.key;
        g.PM_COLOR_KEY_IN_OUT_SIDE = c.side;
        g.PM_COLOR_KEY_ALPHA = c.alpha;
        g.PM_COLOR_KEY_RED_MIN = 0x35;
        g.PM_COLOR_KEY_RED_MAX = 0xC7;
        build_picture(0);
        // 0xC3 joins the upper hex digit of the maximum 0xC7 with the upper hex digit of the
        // minimum 0x35.
        EXPECT_EQ(stored(0x00, 0x6B), 0xC3);
        EXPECT_EQ(stored(0x00, 0x6A) & 0x01, 1);
        EXPECT_EQ(stored(0x00, 0x72) & 0x0C, 0x08);
        EXPECT_EQ(stored(0x00, 0x6E), c.r6e);
        EXPECT_EQ(stored(0x00, 0x6F), c.r6e);
        EXPECT_EQ(stored(0x00, 0x70), c.r70);
        EXPECT_EQ(stored(0x00, 0x71), c.r70);
    }
    // Switching the key off has to undo what the earlier builds set, so the same masked bits are
    // checked for zero on the same board.
    g.PM_COLOR_KEY = 0;
    build_picture(0);
    EXPECT_EQ(stored(0x00, 0x6A) & 0x01, 0);
    EXPECT_EQ(stored(0x00, 0x72) & 0x0C, 0);
}

TEST_F(PictureBuilderTest, SwitchingRotationOffRestoresTheFrameBuffersOnce) {
    const std::vector<std::string> restore = {
        "W 0B 08 4 01E00000", "W 0B 0C 4 00000000", "W 0B 10 4 00A00000", "W 0B 14 4 01400000",
        "W 0B 18 4 00000000", "W 0B 1C 4 00A00000", "W 0B 20 4 01400000", "W 0B 24 4 01E00000",
        "W 0B 28 1 00000010", "W 0B 29 1 00000010"};
    auto contains_restore = [&](const std::vector<std::string>& t) {
        // std::search needs the ten writes side by side and in this order; a foreign write between
        // them counts as no restore.
        return std::search(t.begin(), t.end(), restore.begin(), restore.end()) != t.end();
    };
    // The Buf field holds the mode of the last build. Old mode 1 against requested mode 0 is the
    // change that triggers the restore; the build then stores 0, so the next one sees no change
    // and leaves the frame buffers alone.
    g.PM_FLIP_90DEGREE_Buf[0] = 1;
    g.PM_FLIP_90DEGREE[0] = 0;
    build_picture(0);
    EXPECT_TRUE(contains_restore(take_trace()));
    EXPECT_EQ(g.PM_FLIP_90DEGREE_Buf[0], 0);
    build_picture(0);
    EXPECT_FALSE(contains_restore(take_trace()));
}

// With a zero window width the mode must still reach Buf, since a later build compares against it
// to detect a change.
TEST_F(PictureBuilderTest, RotationWithoutAnOutputWindowStillRecordsTheMode) {
    g.PM_FLIP_90DEGREE[0] = 2;
    g.PM_OWIN_HW[0] = 0;
    build_picture(0);
    EXPECT_EQ(g.PM_FLIP_90DEGREE_Buf[0], 2);
}

TEST_F(PictureBuilderTest, GenlockOfTheOtherCircuitClearsTheCouplingBit) {
    g.PM_GENLOCK_ON_OFF = 1;
    g.GENLOCK_Type = 0;
    build_picture(0);
    EXPECT_EQ(stored(0x00, 0x4F) & 0x08, 0);
    // Read as two bytes because the mask 0x1800 covers bits 11 and 12, beyond a single byte.
    EXPECT_EQ(board->chip().stored(0x0C, 0x08, 2) & 0x1800, 0x1800);
}

TEST_F(PictureBuilderTest, DualInputRebuildsChannel0FirstAndMirrorsTheCommandedChannel) {
    g.PM_DUAL_INPUT = 1;
    g.PM_CHANNEL = 1;
    g.PM_HUE[1] = 30;
    g.PM_FLIP[1] = 1;
    build_picture(1);
    std::vector<std::string> t = take_trace();
    EXPECT_EQ(g.PM_HUE[0], 30);
    EXPECT_EQ(g.PM_FLIP[0], 1);
    EXPECT_EQ(test::count_builds(t), 2);
    std::size_t channel0 = find(t, "W 07 09 1 00000019");
    std::size_t channel1 = find(t, "W 12 09 1 0000001B");
    ASSERT_LT(channel0, t.size());
    ASSERT_LT(channel1, t.size());
    // Both sync writes of the first pass come before the second pass begins.
    std::size_t second_pass = find(t, kBuildMarker, find(t, kBuildMarker) + 1);
    EXPECT_LT(channel1, second_pass);
    EXPECT_EQ(g.PM_DUAL_WIDTH, 1280); // channel 1 carries 1280x720p60
}

// Channel 2 is turned away before the bracket opens, hence a completely empty trace rather than an
// empty bracket.
TEST_F(PictureBuilderTest, StrayChannelBuildsNothing) {
    build_picture(2);
    EXPECT_TRUE(take_trace().empty());
}

} // namespace
} // namespace c812
