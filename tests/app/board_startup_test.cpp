// Start-up on the simulated board as far as the board devices and the chip
// bring-up are concerned: clocks, pixel-clock source, LVDS lines, tables.
#include "app/startup.h"

#include "core/chip_access.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>

namespace c812::test {
namespace {

using ::testing::HasSubstr;

class BoardStartUpTest : public SimFixture {
  protected:
    // Index of the first line equal to the given one. A missing line fails the test without
    // stopping it, and the result is then lines.size().
    std::size_t position(const std::vector<std::string>& lines, const std::string& line) {
        auto it = std::find(lines.begin(), lines.end(), line);
        EXPECT_NE(it, lines.end()) << line;
        return static_cast<std::size_t>(it - lines.begin());
    }
};

TEST_F(BoardStartUpTest, EndsWithTheSynthesizersAtTheirStartClocks) {
    start_up();
    struct SynthesizerCase {
        int index;
        double target_hz;
        int reference_divider, multiplier;
        double divider_error_hz; // of the best divider pair for the target
    };
    const SynthesizerCase cases[] = {
        {0, 27000000, 35, 132, 30},
        {1, 27000000, 35, 132, 30},
        {2, 48000000, 61, 409, 1200},
    };
    for (const SynthesizerCase& c : cases) {
        SCOPED_TRACE(c.index);
        const auto& synthesizer = board->synthesizer(c.index);
        // Stops the test here, since the dividers of an unprogrammed synthesizer would say
        // nothing.
        ASSERT_TRUE(synthesizer.programmed());
        EXPECT_EQ(synthesizer.reference_divider(), c.reference_divider);
        EXPECT_EQ(synthesizer.multiplier(), c.multiplier);
        // The tolerance is in Hz and differs by case: 30 of 27000000 is about 1 ppm, 1200 of
        // 48000000 is 25 ppm.
        EXPECT_NEAR(synthesizer.frequency_hz(), c.target_hz, c.divider_error_hz);
    }
}

TEST_F(BoardStartUpTest, SelectsTheInternalPixelClockAndSetsTheLvdsLines) {
    start_up();
    EXPECT_EQ(board->clock_mux().source(), sim::ClockMux::Source::internal);
    EXPECT_TRUE(board->chip().gpio().is_output(30));
    EXPECT_TRUE(board->chip().gpio().level(30)) << "LVDS output enable";
    struct LineCase {
        int line;
        bool level;
    };
    // Both groups of four, 47 to 50 and 43 to 46, carry the same pattern: high, low, low, high.
    const LineCase lines[] = {{47, true}, {48, false}, {49, false}, {50, true},
                              {43, true}, {44, false}, {45, false}, {46, true}};
    for (const LineCase& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_TRUE(board->host_gpio().is_output(l.line));
        EXPECT_EQ(board->host_gpio().level(l.line), l.level);
    }
}

TEST_F(BoardStartUpTest, BringsTheChipUpBetweenTheResetAndTheDefaults) {
    start_up();
    const std::string& out = console.out;
    auto genlock = out.find("GENLOCK_NO_MULT_SYNC\n");
    auto fix = out.find("Set fix reg.\r\nSet fix reg done.\r\n");
    auto ddr = out.find("set_ddr3if():Start...Done\n");
    ASSERT_NE(genlock, std::string::npos);
    ASSERT_NE(fix, std::string::npos);
    ASSERT_NE(ddr, std::string::npos);
    // Load_Imode_TBL needs no assertion of its own: if it is absent, find() gives npos, the
    // largest value, and the comparison fails.
    EXPECT_LT(out.find("Load_Imode_TBL"), genlock);
    EXPECT_LT(genlock, fix);
    EXPECT_LT(fix, ddr);

    // The gamma tables follow the memory interface start, all four of them.
    auto trace = take_trace();
    // Bank 00, register 06, width 1, value 41: the write after which the memory interface counts
    // as started.
    auto ddr_started = position(trace, "W 00 06 1 00000041");
    std::vector<std::size_t> loads;
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i] == "W 03 3B 2 00003C00" || trace[i] == "W 0E 3B 2 00003C00" ||
            trace[i] == "W 03 41 2 00003C00" || trace[i] == "W 0E 41 2 00003C00")
            loads.push_back(i);
    // Guards the indexing below; a repeated load would fail here too.
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_LT(ddr_started, loads.front());
    EXPECT_TRUE(std::is_sorted(loads.begin(), loads.end()));
    // Register 3B comes before 41, and for each of them bank 03 before bank 0E.
    EXPECT_EQ(trace[loads[0]], "W 03 3B 2 00003C00");
    EXPECT_EQ(trace[loads[1]], "W 0E 3B 2 00003C00");
    EXPECT_EQ(trace[loads[2]], "W 03 41 2 00003C00");
    EXPECT_EQ(trace[loads[3]], "W 0E 41 2 00003C00");
    // The expected 0x0301 differs from the 0x3C00 in the trace: this checks what the registers
    // hold at the end of start-up, not the writes found above.
    for (int bank : {0x03, 0x0E}) {
        EXPECT_EQ(board->chip().stored(bank, 0x3B, 2), 0x0301u);
        EXPECT_EQ(board->chip().stored(bank, 0x41, 2), 0x0301u);
    }
    EXPECT_EQ(board->chip().stored(0x00, 0x06, 1), 0x41u) << "DDR interface running";
}

TEST_F(BoardStartUpTest, MeasuredInputIsClearedAfterTheDefaults) {
    start_up();
    // Cleared does not mean 0 throughout: PI_ASP ends at 1000000, PI_HTOTAL[1] at 0.
    EXPECT_EQ(g.PI_ASP[0], 1000000);
    EXPECT_EQ(g.PI_ASP[1], 1000000);
    EXPECT_EQ(g.PI_HTOTAL[1], 0);
}

TEST_F(BoardStartUpTest, OpeningTheChipAlsoOpensTheHostGpioDriver) {
    struct Case {
        const char* name;
        bool gpio_present;
        int result;
    };
    // Both cases run the same mknod and insmod commands; only gpio.present differs, so the result
    // depends on the driver and not on the commands being given.
    for (const Case& c : {Case{"driver node present", true, 1}, Case{"node absent", false, 0}}) {
        SCOPED_TRACE(c.name);
        sim::BoardConfig config = sim::default_board_config();
        config.gpio.present = c.gpio_present;
        reset(config);
        g.os.shell->run("mknod " + g.os.home_path("C81X_GPIO_Driver") + " c 219 0");
        g.os.shell->run("insmod ./C81X_GPIO_Driver.ko");
        EXPECT_EQ(C81x_VIOC_Init(), c.result);
        EXPECT_GE(g.C81x_fd, 0) << "the chip opens either way";
    }
}

TEST_F(BoardStartUpTest, WithoutTheChipTheBringUpStillPrintsItsSteps) {
    sim::BoardConfig config = sim::default_board_config();
    config.chip.present = false;
    reset(config);
    start_up();
    // One unbroken text: the steps must follow each other with no other output between them, such
    // as a message about the absent chip.
    EXPECT_THAT(console.out, HasSubstr("Set fix reg.\r\nSet fix reg done.\r\n"
                                       "set_ddr3if():Start...Done\n"));
}

} // namespace
} // namespace c812::test
