/*
 * Checks genlock detection and the switching of genlock on and off against a simulated board, with
 * and without the genlock circuit. Each parameterised test restarts the board for its case,
 * prepares the pins, clears the recorded requests and only then runs the call under test, so that
 * the compared writes belong to that call alone. Detection leaves its result in g.GENLOCK_Type,
 * and switching is tested only after the full bring-up, because the expected register steps differ
 * between the two variants. Results are read back from the register writes, the state of pin 38
 * and the source chosen by the clock multiplexer.
 */
#include "devices/genlock.h"

#include "board_devices.h"
#include "core/globals.h"
#include "devices/clock_mux.h"
#include "devices/gpio.h"

#include "support/case_name.h"
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using Source = sim::ClockMux::Source;

// Detection has to come last in the bring-up: it turns pin 20 back into an input and sets bit 1 of
// register 0x1C in banks 0x01 and 0x0C, which the expected values of the switching tests build on.
class GenlockTest : public BoardDevicesTest {
  protected:
    // Chip bring-up as far as genlock needs it: pin 20 an output, the
    // multiplexer lines, then genlock detection.
    void bring_up(bool circuit) {
        sim::BoardConfig config = sim::default_board_config();
        config.genlock_circuit = circuit;
        restart(config);
        C812A_GPIO_Set_Type(kGpioOutput, pin_mask(20));
        ADG794_IO_Init();
        genlock_GPIO_Init();
    }
};

// One strap setting with its expected results; the two register writes are the same for both
// settings and so are checked in the test body instead.
struct DetectionCase {
    bool circuit;
    const char* message;
    int type;
    bool line_output; // pin 38
};

class GenlockDetectionTest : public GenlockTest,
                             public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(GenlockDetectionTest, ReadsTheStrapOnce) {
    const DetectionCase& c = GetParam();
    sim::BoardConfig config = sim::default_board_config();
    config.genlock_circuit = c.circuit;
    restart(config);
    C812A_GPIO_Set_Type(kGpioOutput, pin_mask(20));
    // Drops the requests made by the restart and by the pin set-up, which would otherwise show up
    // among the writes compared below.
    board->clear_requests();
    std::int64_t start = clock.now_us();

    genlock_GPIO_Init();
    EXPECT_EQ(console.out, std::string(c.message) + "\n");
    EXPECT_EQ(g.GENLOCK_Type, c.type);
    // Detection takes 10 ms on the simulated clock, whichever way the strap is set.
    EXPECT_EQ(clock.now_us() - start, 10000);
    // Pin 20 was made an output above, so this shows that detection itself switches it to an input
    // before relying on its level.
    EXPECT_FALSE(is_output(20));
    EXPECT_TRUE(board->chip().gpio().pulldown_enabled(20));
    EXPECT_EQ(is_output(38), c.line_output);
    EXPECT_EQ(level(38), c.line_output); // driven high: genlock off
    using K = sim::ChipRequest::Kind;
    EXPECT_THAT(register_writes(),
                ElementsAre(sim::ChipRequest{K::write, 0x01, 0x1C, 1, 0x02, false},
                            sim::ChipRequest{K::write, 0x0C, 0x1C, 1, 0x02, false}));
}

INSTANTIATE_TEST_SUITE_P(Straps, GenlockDetectionTest,
                         ::testing::Values(DetectionCase{true, "GENLOCK_MULT_SYNC", 1, false},
                                           DetectionCase{false, "GENLOCK_NO_MULT_SYNC", 0, true}),
                         [](const auto& info) {
                             // GoogleTest accepts only unique names of letters, digits and
                             // underscores here, so the message text with its different wording is
                             // not needed for the name.
                             return std::string(info.param.circuit ? "CircuitFitted" : "NoCircuit");
                         });

// One register value, used both to preset the chip and as an expected write; width is in bytes, so
// {0x0C, 0x08, 2, 0x1800} is a 16-bit write.
struct Reg {
    int bank, reg, width, value;
};

// One run of set_Genlock. The presets are mostly all ones, so that an expected value shows which
// bits a step clears and which it leaves alone: 0xFF turning into 0xF7 means that only bit 3 was
// cleared.
struct SwitchCase {
    const char* name;
    bool circuit;
    int on;
    std::vector<Reg> presets;
    std::vector<Reg> writes;
    Source source;
    bool line_output, line_level; // pin 38
};

class GenlockSwitchTest : public GenlockTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(GenlockSwitchTest, FollowsTheStepsOfTheVariant) {
    const SwitchCase& c = GetParam();
    bring_up(c.circuit);
    // The two cycle counts differ so that mixing them up would show. Switching off with the
    // circuit fitted writes each one less two: 1125 - 2 = 1123 to bank 0x01 and 750 - 2 = 748 to
    // bank 0x0C.
    g.PS_PANEL_VS_CYCL = 1125;
    g.P2_PANEL_VS_CYCL = 750;
    // Switching off is tested from the switched-on state, so that the return to the internal
    // source is a real change. The presets come afterwards because switching on writes some of the
    // same registers.
    if (c.on == 0)
        set_Genlock(1);
    for (const Reg& r : c.presets)
        board->chip().write(r.bank, r.reg, r.width, static_cast<std::uint32_t>(r.value));
    board->clear_requests();

    set_Genlock(c.on);
    std::vector<sim::ChipRequest> expected;
    // Only writes are expected here; the reads that go with changing single bits are not part of
    // the comparison.
    for (const Reg& r : c.writes)
        expected.push_back({sim::ChipRequest::Kind::write, r.bank, r.reg, r.width,
                            static_cast<std::uint32_t>(r.value), false});
    EXPECT_EQ(register_writes(), expected);
    EXPECT_EQ(board->clock_mux().source(), c.source);
    EXPECT_EQ(is_output(38), c.line_output);
    EXPECT_EQ(level(38), c.line_level);

    // The pixel clock is switched last: pin 32 (register 0x1B), then pin 31 (0x1A).
    std::vector<int> writes;
    // The list compared above holds no bank 0x17 entries, so the order of the pin writes has to
    // come from the full request list. Bank and register are packed into one number: 0x17 << 8 |
    // 0x1B gives 0x171B.
    for (const sim::ChipRequest& r : board->requests())
        if (r.kind == sim::ChipRequest::Kind::write)
            writes.push_back(r.bank << 8 | r.reg);
    // This must be an assertion that ends the test: with fewer than two writes, size() - 2 would
    // wrap around and index far outside the vector.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[writes.size() - 2], 0x171B);
    EXPECT_EQ(writes.back(), 0x171A);
}

// With the circuit, bank 0x0C register 0x1C is written as 0x03 twice: detection already set bit 1,
// so setting bit 0 gives 0x03 and setting bit 1 again changes nothing. Switching off without the
// circuit makes no such writes at all and only drives pin 38 high, which its 0xFFFF preset would
// reveal if the register were touched.
INSTANTIATE_TEST_SUITE_P(Variants, GenlockSwitchTest,
                         ::testing::Values(SwitchCase{"OnWithoutCircuit",
                                                      false,
                                                      1,
                                                      {{0x00, 0x4F, 1, 0xFF}},
                                                      {{0x00, 0x4F, 1, 0xF7},
                                                       {0x00, 0x50, 1, 0x10},
                                                       {0x01, 0x1C, 1, 0x02},
                                                       {0x0C, 0x1C, 1, 0x02},
                                                       {0x0C, 0x08, 2, 0x1800}},
                                                      Source::genlock,
                                                      true,
                                                      false},
                                           SwitchCase{"OnWithCircuit",
                                                      true,
                                                      1,
                                                      {{0x12, 0x09, 1, 0xFF}},
                                                      {{0x01, 0x08, 2, 0x0002},
                                                       {0x01, 0x08, 2, 0x0302},
                                                       {0x01, 0x0F, 1, 0x01},
                                                       {0x01, 0x1C, 1, 0x02},
                                                       {0x01, 0x11, 1, 0x80},
                                                       {0x01, 0x12, 2, 3},
                                                       {0x01, 0x0C, 2, 0x3FFF},
                                                       {0x0C, 0x0C, 2, 0x3FFF},
                                                       {0x0C, 0x1C, 1, 0x03},
                                                       {0x0C, 0x1C, 1, 0x03},
                                                       {0x0C, 0x08, 2, 0x0800},
                                                       {0x0C, 0x08, 2, 0x1800},
                                                       {0x12, 0x09, 1, 0xFC},
                                                       {0x12, 0x09, 1, 0xFE},
                                                       {0x12, 0x0A, 2, 3}},
                                                      Source::genlock,
                                                      false,
                                                      false},
                                           SwitchCase{"OffWithoutCircuit",
                                                      false,
                                                      0,
                                                      {{0x01, 0x08, 2, 0xFFFF}},
                                                      {},
                                                      Source::internal,
                                                      true,
                                                      true},
                                           SwitchCase{"OffWithCircuit",
                                                      true,
                                                      0,
                                                      {{0x01, 0x08, 2, 0xFFFF},
                                                       {0x01, 0x0F, 1, 0xFF},
                                                       {0x01, 0x11, 1, 0xFF},
                                                       {0x0C, 0x1C, 1, 0xFF},
                                                       {0x0C, 0x08, 2, 0xFFFF},
                                                       {0x12, 0x09, 1, 0xFF}},
                                                      {{0x01, 0x08, 2, 0x00FD},
                                                       {0x01, 0x0F, 1, 0xFE},
                                                       {0x01, 0x11, 1, 0x7F},
                                                       {0x01, 0x12, 2, 0},
                                                       {0x01, 0x0C, 2, 1123},
                                                       {0x0C, 0x0C, 2, 748},
                                                       {0x0C, 0x1C, 1, 0xFE},
                                                       {0x0C, 0x08, 2, 0xF7FF},
                                                       {0x12, 0x09, 1, 0xFD},
                                                       {0x12, 0x0A, 2, 0x8000}},
                                                      Source::internal,
                                                      false,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenlockTest, SwitchingOffKeepsWhatOnSetInTheSyncHandling) {
    bring_up(true);
    set_Genlock(1);
    set_Genlock(0);
    // Switching off does not undo everything. Bit 1 of both 0x1C registers stays set, and 0x1800
    // in bank 0x0C loses only bit 11, leaving 0x1000. Bank 0x01 register 0x08 does end at zero,
    // because 0x0302 & 0x00FD is 0.
    EXPECT_EQ(board->chip().stored(0x01, 0x1C) & 0x02, 0x02);
    EXPECT_EQ(board->chip().stored(0x0C, 0x1C) & 0x02, 0x02);
    EXPECT_EQ(board->chip().stored(0x0C, 0x08, 2) & 0x1000, 0x1000u);
    EXPECT_EQ(board->chip().stored(0x01, 0x08, 2), 0u);
}

} // namespace
} // namespace c812::test
