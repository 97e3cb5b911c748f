/*
 * Checks what set_mct programs for one channel: its byte of a shared 16-bit control word, a
 * register in its input bank and the routing of further inputs. Settings go in through g, and
 * results come from the simulated chip's registers or its request log. The routing follows both
 * input selections whichever channel is passed, and is written before the input bank and the
 * control word. Channel 0 owns the low byte of that word and channel 1 the high byte, so a call
 * has to keep the half it does not own.
 */
#include "pipeline/memory_control.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

// Channel 1's bank lies 11 above channel 0's: 0x07 + 11 = 0x12.
constexpr int kInputBank[2] = {0x07, 0x12};

class MemoryControlTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
        board->clear_requests();
    }

    std::uint32_t control_word() { return board->chip().stored(0x00, 0x01, 2); }
};

struct ControlByteCase {
    const char* name;
    int channel;
    int selection;
    int scan_mode;
    int tnr, bnr;
    int freeze;
    std::uint32_t byte;
};

TEST_F(MemoryControlTest, ControlByteOfEachChannel) {
    // Bits 2 and 3 carry the selection (0, 0x04, or 0x08 for anything above 1), and the two low
    // bits are set in each row. An interlaced input adds 0x70, and a freeze of exactly 1 takes
    // 0x10 away again, so frozen interlaced is 0x03 + 0x70 - 0x10 = 0x63. Bit 7 appears only for
    // temporal noise reduction on a progressive input.
    const ControlByteCase cases[] = {
        {"channel 1 on port 2, interlaced", 1, 1, 1, 0, 0, 0, 0x77},
        {"progressive without noise reduction", 0, 0, 0, 0, 0, 0, 0x03},
        {"frozen interlaced", 0, 0, 1, 0, 0, 1, 0x63},
        {"a freeze value other than 1 is not frozen", 0, 0, 1, 0, 0, 2, 0x73},
        {"frozen progressive without the memory path", 1, 0, 0, 0, 0, 1, 0x03},
        {"progressive with temporal noise reduction", 0, 0, 0, 2, 0, 0, 0xF3},
        {"progressive with block noise reduction", 1, 1, 0, 0, 1, 0, 0x77},
        {"interlaced with noise reduction", 0, 1, 1, 2, 0, 0, 0x77},
        {"further input 2", 0, 2, 0, 0, 0, 0, 0x0B},
        {"further input 3 shares the field", 1, 3, 0, 0, 0, 0, 0x0B},
        {"a selection above 3 is a further input", 0, 9, 0, 0, 0, 0, 0x0B},
    };
    for (const ControlByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The two halves differ, so a swapped or lost byte shows: channel 1 with byte 0x77 must
        // leave 0x775A.
        board->chip().write(0x00, 0x01, 2, 0xA55A);
        // Both selections start at 0 or 1, so after the assignment below only the tested channel
        // can ask for a further input.
        g.PM_SEL_INPUT_MAIN = 0;
        g.PM_SEL_INPUT_SUB = 1;
        (c.channel == 1 ? g.PM_SEL_INPUT_SUB : g.PM_SEL_INPUT_MAIN) = c.selection;
        g.PI_SCAN_MODE[c.channel] = c.scan_mode;
        g.PM_TNR[c.channel] = c.tnr;
        g.PM_BNR[c.channel] = c.bnr;
        g.PM_FREEZE[c.channel] = c.freeze;
        set_mct(c.channel);
        std::uint32_t expected = c.channel == 1 ? (c.byte << 8) | 0x5A : 0xA500 | c.byte;
        EXPECT_EQ(control_word(), expected) << "the other channel's byte is kept";
        EXPECT_EQ(board->chip().stored(kInputBank[c.channel], 0x20), c.selection > 1 ? 4u : 0u);
    }
}

// Further-input routing registers in the order written: bank, register, and
// the values for port 2, port 3 and no further input.
struct RoutingRegister {
    int bank, reg;
    std::uint32_t port2, port3;
};

constexpr RoutingRegister kRouting[] = {
    {0x18, 0x41, 2, 2},       {0x18, 0x4A, 0, 1},       {0x19, 0x37, 3, 4},
    {0x19, 0x33, 0x20, 0xC0}, {0x17, 0x64, 0x62, 0x62}, {0x17, 0x65, 0x9D, 0x9D},
    {0x17, 0x5F, 0x30, 0x38}, {0x17, 0x2B, 0x0E, 0x0E}, {0x17, 0x16, 0x0E, 0x0E},
    {0x00, 0x55, 3, 3},
};

struct RoutingCase {
    const char* name;
    int main, sub;
    // The channel passed to set_mct, which in some rows is not the one whose selection decides the
    // routing.
    int programmed;
    int port; // 0 for none
};

TEST_F(MemoryControlTest, FurtherInputRoutingWhicheverChannelIsProgrammed) {
    const RoutingCase cases[] = {
        {"sub on port 3, channel 0 programmed", 0, 3, 0, 3},
        {"sub on port 3, channel 1 programmed", 0, 3, 1, 3},
        {"main on port 2", 2, 1, 1, 2},
        {"main wins over sub", 3, 2, 0, 3},
        {"main on port 2 over sub on port 3", 2, 3, 1, 2},
        {"no further input clears the routing", 0, 1, 0, 0},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 0xEE is none of the expected values, so a register that set_mct skips is noticed even
        // where 0 is expected.
        for (const RoutingRegister& r : kRouting)
            board->chip().write(r.bank, r.reg, 1, 0xEE);
        g.PM_SEL_INPUT_MAIN = c.main;
        g.PM_SEL_INPUT_SUB = c.sub;
        board->clear_requests();
        set_mct(c.programmed);

        std::vector<std::pair<int, int>> order;
        for (const sim::ChipRequest& r : board->requests())
            if (r.kind == Kind::write)
                order.emplace_back(r.bank, r.reg);
        // The full order is the ten routing registers, then the channel's input register, then the
        // control word, twelve writes in all.
        std::vector<std::pair<int, int>> expected;
        for (const RoutingRegister& r : kRouting) {
            expected.emplace_back(r.bank, r.reg);
            std::uint32_t value = c.port == 2 ? r.port2 : c.port == 3 ? r.port3 : 0;
            EXPECT_EQ(board->chip().stored(r.bank, r.reg), value)
                << std::hex << "bank 0x" << r.bank << " reg 0x" << r.reg;
        }
        expected.emplace_back(kInputBank[c.programmed], 0x20);
        expected.emplace_back(0x00, 0x01);
        EXPECT_THAT(order, ElementsAreArray(expected));
    }
}

TEST_F(MemoryControlTest, ControlWordIsReadThenWrittenWhole) {
    board->chip().write(0x00, 0x01, 2, 0x1234);
    set_mct(1);
    const auto& requests = board->requests();
    // Stops the test before size() - 2 could wrap round to a huge index.
    ASSERT_GE(requests.size(), 2u);
    const sim::ChipRequest& read = requests[requests.size() - 2];
    const sim::ChipRequest& write = requests.back();
    EXPECT_EQ(read.kind, Kind::read);
    EXPECT_EQ(read.bank, 0x00);
    EXPECT_EQ(read.reg, 0x01);
    EXPECT_EQ(read.width, 2);
    EXPECT_EQ(write.kind, Kind::write);
    EXPECT_EQ(write.reg, 0x01);
    EXPECT_EQ(write.width, 2);
    // The low byte 0x34 belongs to channel 0 and stays; the high byte 0x12 becomes 0x07, which is
    // selection 1 (0x04) plus the two low bits.
    EXPECT_EQ(write.value, 0x0734u);
}

} // namespace
} // namespace c812::test
