/*
 * Checks which input port each measuring channel of the chip model listens to, and that a
 * channel's change bits rise when its port or the signal on that port changes. The first tests
 * drive the model with raw register writes. The later ones set the program's selection variables,
 * call set_mct and read the result through the program's own register access. Change bits stay set
 * until they are cleared, so a test clears them before it provokes the next change.
 */
#include "sim/input_routing.h"

#include "core/chip_access.h"
#include "pipeline/memory_control.h"
#include "sim/chip_model.h"
#include "sim/sim_clock.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace c812 {
namespace {

using sim::builtin_timing;

// The two masks split the 0xF0 part of the status: bits 4 and 6 belong to channel 0, bits 5 and 7
// to channel 1.
constexpr std::uint32_t kChannel0Change = 0x50;
constexpr std::uint32_t kChannel1Change = 0xA0;

class InputRoutingTest : public ::testing::Test {
  protected:
    std::uint32_t change_bits() { return chip.read(0x17, 0x7C, 4) & 0xF0; }
    // Bits written as one are the ones cleared.
    void clear_change_bits() { chip.write(0x17, 0x78, 4, 0xF0); }
    // Line length channel 0 / 1 measures.
    std::uint32_t line_length(int channel) { return chip.read(0x1A, channel ? 0x0E : 0x08, 2); }

    sim::ManualClock clock;
    sim::ChipModel chip{clock,
                        {builtin_timing("1920x1080p60"), builtin_timing("1280x720p60"),
                         builtin_timing("720x480p59.94"), builtin_timing("1920x1080i50")}};
};

TEST_F(InputRoutingTest, PowerUpWiringHoldsUntilAChannelIsEnabled) {
    EXPECT_EQ(chip.port_of_channel(0), 0);
    EXPECT_EQ(chip.port_of_channel(1), 1);
    EXPECT_EQ(chip.port_of_channel(2), -1);
    // Port fields set but both enable fields clear, as during bring-up.
    chip.write(0x00, 0x01, 2, 0x4444);
    chip.write(0x00, 0x01, 2, 0);
    EXPECT_EQ(chip.port_of_channel(0), 0);
    EXPECT_EQ(chip.port_of_channel(1), 1);
    EXPECT_EQ(change_bits(), 0u);
}

struct RouteCase {
    const char* name;
    std::uint32_t control; // channel 0 low byte, channel 1 high byte
    std::uint32_t further_select;
    int port0, port1;
    int width0, width1; // line lengths measured
};

TEST_F(InputRoutingTest, ControlBytesChooseThePorts) {
    // In each control byte the low two bits enable the channel and the next two choose the port.
    // 0x0B is 3 + 8, field value 2, which stands for port 2 or port 3 according to the further
    // select.
    const RouteCase cases[] = {
        {"straight", 0x0703, 0, 0, 1, 2200, 1650},
        {"crossed", 0x0307, 0, 1, 0, 1650, 2200},
        {"both on port 1", 0x0707, 0, 1, 1, 1650, 1650},
        {"further input 2", 0x0B03, 0, 0, 2, 2200, 858},
        {"further input 3", 0x030F, 1, 3, 0, 2640, 2200},
        {"neither enabled", 0x0004, 0, 0, 1, 2200, 1650},
    };
    // The cases share one chip, so the last one also shows that clearing both enables brings back
    // the power-up wiring after channel 0 was on port 3.
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        chip.write(0x18, 0x4A, 1, c.further_select);
        chip.write(0x00, 0x01, 2, c.control);
        EXPECT_EQ(chip.port_of_channel(0), c.port0);
        EXPECT_EQ(chip.port_of_channel(1), c.port1);
        EXPECT_EQ(line_length(0), static_cast<std::uint32_t>(c.width0));
        EXPECT_EQ(line_length(1), static_cast<std::uint32_t>(c.width1));
    }
}

TEST_F(InputRoutingTest, AChannelTakingAnotherPortSeesAChange) {
    chip.write(0x00, 0x01, 2, 0x0703);
    EXPECT_EQ(change_bits(), 0u) << "the power-up routing, now written";
    chip.write(0x00, 0x01, 2, 0x0707);
    EXPECT_EQ(change_bits(), kChannel0Change);
    clear_change_bits();
    chip.write(0x00, 0x01, 2, 0x0707);
    EXPECT_EQ(change_bits(), 0u) << "same routing again";
    chip.write(0x00, 0x01, 2, 0x0B07);
    EXPECT_EQ(change_bits(), kChannel1Change);
    clear_change_bits();
    // Channel 0 stays on port 1, so only channel 1 reports the new select, although the control
    // bytes are not written again.
    chip.write(0x18, 0x4A, 1, 1);
    EXPECT_EQ(change_bits(), kChannel1Change) << "port 3 in place of port 2";
}

TEST_F(InputRoutingTest, ASignalChangeReachesTheChannelsItFeeds) {
    chip.write(0x00, 0x01, 2, 0x0B07); // port 1 -> channel 0, port 2 -> channel 1
    clear_change_bits();
    chip.set_input(0, std::nullopt);
    EXPECT_EQ(change_bits(), 0u) << "port 0 feeds no channel now";
    chip.set_input(1, builtin_timing("1920x1080i60"));
    EXPECT_EQ(change_bits(), kChannel0Change);
    clear_change_bits();
    chip.set_input(2, std::nullopt);
    EXPECT_EQ(change_bits(), kChannel1Change);
}

// The program's memory control routes the board's ports.
class MemoryControlRoutingTest : public test::SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
    }

    // The packed address holds page 0x17, register 0x7C and length 4, the same status that
    // change_bits reads.
    int read_status() { return read_C812(0x177C04, 0) & 0xF0; }
};

TEST_F(MemoryControlRoutingTest, SecondPortOnChannelZeroIsMeasuredAndWatchedThere) {
    set_mct(0);
    set_mct(1);
    EXPECT_EQ(board->chip().port_of_channel(0), 0);
    EXPECT_EQ(read_status(), 0) << "the default selections keep the wiring";

    g.PM_SEL_INPUT_MAIN = 1;
    set_mct(0);
    EXPECT_EQ(board->chip().port_of_channel(0), 1);
    EXPECT_EQ(read_C812(0x1A0802, 0), 1650) << "port 1's 1280x720p60";
    EXPECT_EQ(read_C812(0x1A0A02, 0), 750);
    // Moving to port 1 raised channel 0's change bits; clearing them leaves the next status to the
    // signal change alone.
    write_C812(0x177804, 0xF0, 0);

    board->set_input(1, builtin_timing("1920x1080i50"));
    EXPECT_EQ(read_status(), 0xF0) << "port 1 feeds both channels";
    EXPECT_EQ(read_C812(0x1A0802, 0), 2640);
    write_C812(0x177804, 0xF0, 0);
    board->set_input(0, std::nullopt);
    EXPECT_EQ(read_status(), 0);
}

TEST_F(MemoryControlRoutingTest, FurtherInputSelection) {
    sim::BoardConfig config = sim::default_board_config();
    config.inputs[3] = builtin_timing("720x480p59.94");
    // The reset brings in a configuration with a signal on port 3, so the opening and the defaults
    // done in SetUp are repeated for it.
    reset(config);
    open_chip();
    write_defaults();
    g.PM_SEL_INPUT_SUB = 3;
    set_mct(1);
    EXPECT_EQ(board->chip().port_of_channel(1), 3);
    EXPECT_EQ(read_C812(0x1A0E02, 0), 858);
    EXPECT_EQ(board->chip().port_of_channel(0), 0);
}

} // namespace
} // namespace c812
