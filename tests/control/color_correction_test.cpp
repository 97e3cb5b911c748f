// Memory-colour changes through the host line in dual-input mode, where both
// channels carry halves of one picture.
#include "color/clrm_table.h"
#include "color/clrm_warp.h"
#include "hostlink/framing.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace c812::test {
namespace {

class DualInputColourTest : public StartedFixture {
  protected:
    void command(const std::string& line) {
        console.send(line);
        Communicate_Device_RW();
    }
    // Both tables whole: each update in progress run to its end.
    void finish_updates() {
        for (int pass = 0; pass < 200 && continue_clrm(); ++pass) {
        }
    }
    void expect_table(int channel, int blue, int green, int skin) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        ClrmRegions regions = clrm_regions(blue, green, skin);
        const auto& table = board->chip().chroma_table(channel);
        for (int i = 0; i < kChromaTableEntries; ++i)
            ASSERT_EQ(table[i], clrm_entry(regions, i / 64, i % 64)) << i;
    }
};

TEST_F(DualInputColourTest, AChangeOnEitherChannelRewritesBothTables) {
    command(frame(0x73, 40, 1, 0x80, 0x07)); // dual input, 1920 wide
    command(frame(0x80, 10, 0, 128));        // blue 128 on channel 0
    command(frame(0x6B, 8, 1));
    command(frame(0x80, 10, 2, 200)); // skin 200 on channel 1
    finish_updates();
    for (int c : {0, 1}) {
        EXPECT_EQ(g.PM_CLRM1[c], 128);
        EXPECT_EQ(g.PM_CLRM3[c], 200);
        expect_table(c, 128, 0, 200);
    }
}

// Amounts set apart before dual input reach the other channel's table with
// the first build that copies them.
TEST_F(DualInputColourTest, AmountsCopiedByABuildReachTheTable) {
    command(frame(0x80, 10, 1, 30)); // green 30 on channel 0 only
    finish_updates();
    expect_table(1, 0, 0, 0);
    command(frame(0x73, 40, 1, 0x80, 0x07));
    command(frame(0x80, 6, 0, 0)); // a hue change: a build of both channels
    finish_updates();
    expect_table(1, 0, 30, 0);
}

} // namespace
} // namespace c812::test
