/*
 * Checks on a simulated board how dual input is switched on and off, and how both channels' frame
 * buffers are laid out for a joined picture. The fixture writes the default registers and then
 * empties the console text and the request log, so a test sees what its own calls do. Results are
 * read from the stored registers, the order of the logged writes, the globals and the console.
 * Bank 0x0B carries the buffers of channel 0, bank 0x16 those of channel 1.
 */
#include "input/dual_input.h"

#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using Kind = sim::ChipRequest::Kind;

struct RegisterCase {
    int bank, reg, width;
    std::uint32_t value;
};

class DualInputTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
        // This has to follow write_defaults, whose own register writes would otherwise head the
        // list from writes() and break the order checks.
        board->clear_requests();
    }

    // Looks at what the chip holds now, not at the log, so a register that a call leaves alone
    // shows its earlier value, as 0x61 does after switching off.
    std::uint32_t reg(int bank, int r, int width) const {
        return board->chip().stored(bank, r, width);
    }

    void expect_registers(const std::vector<RegisterCase>& cases) const {
        for (const RegisterCase& r : cases)
            EXPECT_EQ(reg(r.bank, r.reg, r.width), r.value)
                << std::hex << "bank " << r.bank << " reg " << r.reg;
    }

    // (bank, register) of every write, in order.
    std::vector<std::pair<int, int>> writes() const {
        std::vector<std::pair<int, int>> w;
        for (const sim::ChipRequest& q : board->requests())
            if (q.kind == Kind::write)
                w.emplace_back(q.bank, q.reg);
        return w;
    }
};

// The joined picture's buffers seen from channel 0: read 3, 0, 1, 2 and write 0 .. 3.
const std::vector<RegisterCase> kChannel0Joined = {
    {0x0B, 0x08, 4, 0x6C00000}, {0x0B, 0x0C, 4, 0},         {0x0B, 0x10, 4, 0x2400000},
    {0x0B, 0x14, 4, 0x4800000}, {0x0B, 0x18, 4, 0},         {0x0B, 0x1C, 4, 0x2400000},
    {0x0B, 0x20, 4, 0x4800000}, {0x0B, 0x24, 4, 0x6C00000}, {0x0B, 0x28, 1, 32},
    {0x0B, 0x29, 1, 32},
};

TEST_F(DualInputTest, SwitchingOnForOneOutputJoinsBothHalves) {
    g.PM_DISPLAY_MODE = 1;
    Set_Dual_Input(0, 1, 1920);
    EXPECT_EQ(g.PM_DUAL_INPUT, 1);
    EXPECT_EQ(g.PM_DUAL_WIDTH, 1920);
    EXPECT_EQ(g.PM_SPLIT_OUTPUT, 0);
    EXPECT_EQ(console.out, "Dual Input,1920\n");
    const auto w = writes();
    // ASSERT rather than EXPECT, because the next check steps six entries into the list and must
    // not run on a shorter one.
    ASSERT_GE(w.size(), 6u);
    EXPECT_THAT(std::vector(w.begin(), w.begin() + 6),
                ElementsAre(std::pair{0, 0x5A}, std::pair{0, 0x5B}, std::pair{0, 0x5C},
                            std::pair{0, 0x5E}, std::pair{0, 0x60}, std::pair{0, 0x61}));
    // The seam runs from 1920 / 4 - 2 = 478 to 1920 / 4 + 14 = 494.
    expect_registers({{0x00, 0x5A, 1, 15},
                      {0x00, 0x5B, 1, 0x81},
                      {0x00, 0x5C, 2, 478},
                      {0x00, 0x5E, 2, 494},
                      {0x00, 0x60, 1, 5},
                      {0x00, 0x61, 1, 0xC0},
                      {0x00, 0x4F, 1, 0}});
    // The four buffers lie 0x2400000 apart, so buffer 3 starts at 3 * 0x2400000 = 0x6C00000.
    // Channel 1's write addresses further down add 960 pixels of 4 bytes, 3840 = 0xF00.
    expect_registers(kChannel0Joined);
    // Channel 1 reads the same lines and writes its half 960 pixels in.
    expect_registers({{0x16, 0x08, 4, 0x6C00000},
                      {0x16, 0x0C, 4, 0},
                      {0x16, 0x18, 4, 0xF00},
                      {0x16, 0x1C, 4, 0x2400F00},
                      {0x16, 0x20, 4, 0x4800F00},
                      {0x16, 0x24, 4, 0x6C00F00},
                      {0x16, 0x28, 1, 32},
                      {0x16, 0x29, 1, 32}});
}

TEST_F(DualInputTest, SwitchingOnInDualOutputSplitsAtHalfTheWidth) {
    struct Case {
        int width;
        // The seam is expected at width / 4 - 2 and width / 4 + 14, and offset is the byte
        // position of channel 1's half, (width / 2) * 4. For 1280 that gives 318, 334 and 2560.
        // For 1921 the halving drops a pixel first: 960 * 4 = 3840, not 3842.
        std::uint32_t seam_start, seam_end, offset;
    };
    const Case cases[] = {
        {1920, 478, 494, 3840},
        {1921, 478, 494, 3840}, // half the width, truncated
        {1280, 318, 334, 2560},
    };
    // Dual input stays on between the cases, so the pass with 1280 also proves that switching on
    // again with another width rewrites the seam and the addresses.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.width);
        forget_output();
        g.PM_DISPLAY_MODE = 5;
        Set_Dual_Input(1, 1, t.width);
        EXPECT_EQ(g.PM_SPLIT_OUTPUT, 1);
        EXPECT_EQ(console.out, "Dual Mode Dual Input\n");
        expect_registers({{0x00, 0x5C, 2, t.seam_start},
                          {0x00, 0x5E, 2, t.seam_end},
                          {0x00, 0x4F, 1, 0x45},
                          {0x0C, 0x08, 2, 0x1B21}});
        // Channel 0 has the same layout as with a single output; the split shows in channel 1's
        // read addresses, which start 12 bytes early, at 3840 - 12 = 3828 for buffer 0 and width
        // 1920.
        expect_registers(kChannel0Joined);
        // Channel 1 reads from three pixels before its half.
        expect_registers({{0x16, 0x08, 4, t.offset - 12 + 0x6C00000},
                          {0x16, 0x0C, 4, t.offset - 12},
                          {0x16, 0x10, 4, t.offset - 12 + 0x2400000},
                          {0x16, 0x14, 4, t.offset - 12 + 0x4800000},
                          {0x16, 0x18, 4, t.offset},
                          {0x16, 0x1C, 4, t.offset + 0x2400000},
                          {0x16, 0x20, 4, t.offset + 0x4800000},
                          {0x16, 0x24, 4, t.offset + 0x6C00000},
                          {0x16, 0x28, 1, 32},
                          {0x16, 0x29, 1, 32}});
    }
}

TEST_F(DualInputTest, SwitchingOffRestoresEachChannelsBuffers) {
    struct Case {
        int display_mode;
        std::uint32_t coupling;
    };
    const Case cases[] = {{1, 4}, {5, 0x4D}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.display_mode);
        g.PM_DISPLAY_MODE = t.display_mode;
        // Switching on first puts the joined values into the registers, so the restored ones can't
        // simply be left over from the defaults.
        Set_Dual_Input(0, 1, 1920);
        forget_output();
        board->clear_requests();
        Set_Dual_Input(0, 0, 1920);
        EXPECT_EQ(g.PM_DUAL_INPUT, 0);
        EXPECT_EQ(g.PM_SPLIT_OUTPUT, 0);
        EXPECT_EQ(console.out, "");
        // The pitches come back first.
        const auto w = writes();
        ASSERT_GE(w.size(), 4u);
        EXPECT_THAT(std::vector(w.begin(), w.begin() + 4),
                    ElementsAre(std::pair{0x0B, 0x28}, std::pair{0x0B, 0x29}, std::pair{0x16, 0x28},
                                std::pair{0x16, 0x29}));
        // The buffers go back to 0x0A00000 apart, with channel 1 starting at 0x8000000: its buffer
        // 3 is 0x8000000 + 3 * 0x0A00000 = 0x9E00000. The read order 3, 0, 1, 2 stays, and the
        // pitch drops from 32 to 16.
        expect_registers({{0x0B, 0x28, 1, 16},
                          {0x16, 0x29, 1, 16},
                          {0x00, 0x5A, 1, 0},
                          {0x00, 0x5B, 1, 0},
                          {0x00, 0x5C, 2, 0},
                          {0x00, 0x5E, 2, 0},
                          {0x00, 0x60, 1, 0},
                          {0x00, 0x61, 1, 0xC0}, // left as it was
                          {0x00, 0x4F, 1, t.coupling},
                          {0x0B, 0x08, 4, 0x1E00000},
                          {0x0B, 0x0C, 4, 0x0000000},
                          {0x0B, 0x10, 4, 0x0A00000},
                          {0x0B, 0x14, 4, 0x1400000},
                          {0x0B, 0x18, 4, 0x0000000},
                          {0x0B, 0x24, 4, 0x1E00000},
                          {0x16, 0x08, 4, 0x9E00000},
                          {0x16, 0x0C, 4, 0x8000000},
                          {0x16, 0x20, 4, 0x9400000},
                          {0x16, 0x24, 4, 0x9E00000}});
    }
}

TEST_F(DualInputTest, SplitLayoutOfOneBank) {
    Reset_Dual_Mode_Dual_In_Memory_CH(0, 2, 1920);
    EXPECT_TRUE(board->requests().empty()) << "no bank 2";

    Reset_Dual_Mode_Dual_In_Memory_CH(0, 1, 1920);
    const auto w = writes();
    // Four read addresses, four write addresses and two pitches make ten writes for a channel, so
    // entry 10 of the call for both is channel 1's first.
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w.front(), (std::pair{0x16, 0x08}));
    EXPECT_EQ(w.back(), (std::pair{0x16, 0x29}));

    board->clear_requests();
    Reset_Dual_Mode_Dual_In_Memory(1, 1920);
    const auto both = writes();
    ASSERT_EQ(both.size(), 20u);
    EXPECT_EQ(both[0], (std::pair{0x0B, 0x08}));
    EXPECT_EQ(both[10], (std::pair{0x16, 0x08}));
    expect_registers(kChannel0Joined);
}

} // namespace
} // namespace c812::test
