#include "sim/output_frame.h"

#include "core/output_frame_wait.h"
#include "devices/clock_synthesizer.h"
#include "pipeline/output_timing.h"
#include "sim/chip_model.h"
#include "sim/sim_clock.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace c812::sim {
namespace {

constexpr double kSixtyHzUs = 1e6 / 60.0;

class OutputFrameTest : public ::testing::Test {
  protected:
    void program_raster(int htotal, int vtotal) {
        // Both totals are programmed as two less than their real value.
        chip.write(0x01, 0x0A, 2, htotal - 2);
        chip.write(0x01, 0x0C, 2, vtotal - 2);
    }
    void load_pll(int reference, int feedback, int divider) {
        chip.write(0x00, 0x45, 1, reference);
        chip.write(0x00, 0x46, 1, feedback);
        chip.write(0x00, 0x47, 1, divider);
        // The codes take effect only with this load, so it comes after them.
        chip.write(0x00, 0x44, 1, 1);
    }
    bool frame_bit() { return (chip.read(0x17, 0x7C, 4) & 0x04) != 0; }

    ManualClock clock;
    ChipModel chip{clock};
};

TEST_F(OutputFrameTest, PeriodFollowsTheProgrammedRasterAndPll) {
    struct Case {
        const char* name;
        int htotal, vtotal, reference, feedback, divider;
        double reference_hz, pixel_clock_hz, period_us;
    };
    // Pixel clock is reference * feedback / (reference code + 1) / divider, where divider codes 0,
    // 1 and 2 mean 2, 4 and 8. The first case gives 27 MHz * 44 / 2 / 4 = 148.5 MHz, and 2200 *
    // 1125 pixels at that rate last 16666.7 us.
    const Case cases[] = {
        {"start-up 1080p60", 2200, 1125, 1, 44, 1, 27e6, 148.5e6, kSixtyHzUs},
        {"1080p50 raster", 2640, 1125, 1, 44, 1, 27e6, 148.5e6, 20000.0},
        {"synthesizer at half the pixel clock", 2200, 1125, 0, 8, 1, 74.25e6, 148.5e6, kSixtyHzUs},
        {"synthesizer at the pixel clock", 858, 525, 0, 4, 1, 27e6, 27e6, 858 * 525 / 27.0},
        {"divider code 0", 2200, 1125, 1, 44, 0, 27e6, 297e6, kSixtyHzUs / 2},
        {"divider code 2", 2200, 1125, 1, 44, 2, 27e6, 74.25e6, kSixtyHzUs * 2},
        {"other divider codes divide by 16", 2200, 1125, 1, 44, 7, 27e6, 37.125e6, kSixtyHzUs * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chip.output_frame().set_reference([hz = c.reference_hz] { return hz; });
        program_raster(c.htotal, c.vtotal);
        load_pll(c.reference, c.feedback, c.divider);
        ASSERT_TRUE(chip.output_frame().pixel_clock_hz().has_value());
        EXPECT_NEAR(*chip.output_frame().pixel_clock_hz(), c.pixel_clock_hz, 1e-3);
        EXPECT_NEAR(chip.output_frame().period_us(), c.period_us, 1e-6);
    }
}

TEST_F(OutputFrameTest, SixtyHertzUntilRasterAndPllAreProgrammed) {
    EXPECT_FALSE(chip.output_frame().pixel_clock_hz().has_value());
    EXPECT_NEAR(chip.output_frame().period_us(), kSixtyHzUs, 1e-6);
    program_raster(2640, 1125);
    EXPECT_NEAR(chip.output_frame().period_us(), kSixtyHzUs, 1e-6) << "no PLL loaded";
    chip.write(0x00, 0x45, 1, 1);
    chip.write(0x00, 0x46, 1, 44);
    chip.write(0x00, 0x47, 1, 1);
    EXPECT_NEAR(chip.output_frame().period_us(), kSixtyHzUs, 1e-6) << "codes without the load";
    chip.write(0x00, 0x44, 1, 1);
    EXPECT_NEAR(chip.output_frame().period_us(), 20000.0, 1e-6);
    // Feedback 22 would halve the clock and double the period to 40 ms, but only after a load.
    chip.write(0x00, 0x46, 1, 22);
    EXPECT_NEAR(chip.output_frame().period_us(), 20000.0, 1e-6) << "new codes wait for a load";
    // A zero feedback gives no usable clock, so the period falls back to 60 Hz rather than to a
    // division by zero.
    load_pll(1, 0, 1);
    EXPECT_NEAR(chip.output_frame().period_us(), kSixtyHzUs, 1e-6) << "a PLL without feedback";
}

TEST_F(OutputFrameTest, FrameBitRisesAtTheNextProgrammedFrameStart) {
    program_raster(2640, 1125);
    load_pll(1, 44, 1);
    clock.advance(1000);
    chip.write(0x17, 0x74, 4, 0xF4);
    // Arming at 1 ms does not shift the frame grid: 1000 + 18999 is still one microsecond short of
    // 20 ms.
    clock.advance(18999);
    EXPECT_FALSE(frame_bit()) << "still inside the first 20 ms frame";
    clock.advance(1);
    EXPECT_TRUE(frame_bit());
}

TEST_F(OutputFrameTest, PeriodChangedWhileArmedStillGivesTheNextFrameStart) {
    clock.advance(100000);
    chip.write(0x17, 0x74, 4, 0xF4); // armed in the seventh 60 Hz frame
    program_raster(2640, 1125);
    load_pll(1, 44, 1);
    // The old period would have started a frame at 116.7 ms. The bit is still clear at 119.999 ms,
    // so the new period replaced the pending start as well.
    clock.advance(19999);
    EXPECT_FALSE(frame_bit());
    clock.advance(1);
    EXPECT_TRUE(frame_bit()) << "the first 50 Hz frame start after arming, at 120 ms";
}

TEST_F(OutputFrameTest, Output2FrameBitFollowsItsOwnRasterAndPll) {
    program_raster(2200, 1125);
    load_pll(1, 44, 1); // output 1 at 60 Hz
    chip.output_frame(1).set_reference([] { return 37.125e6; });
    // 1980 * 750 pixels at 74.25 MHz last exactly 20 ms.
    chip.write(0x0C, 0x0A, 2, 1980 - 2);
    chip.write(0x0C, 0x0C, 2, 750 - 2);
    chip.write(0x00, 0x4C, 1, 0);
    chip.write(0x00, 0x4D, 1, 7);
    chip.write(0x00, 0x4E, 1, 0);
    EXPECT_NEAR(chip.output_frame(1).period_us(), kSixtyHzUs, 1e-6) << "before the PLL load";
    chip.write(0x00, 0x4B, 1, 0x21);
    ASSERT_TRUE(chip.output_frame(1).pixel_clock_hz().has_value());
    EXPECT_NEAR(*chip.output_frame(1).pixel_clock_hz(), 74.25e6, 1e-3) << "feedback 7 + 1 over 4";
    EXPECT_NEAR(chip.output_frame(1).period_us(), 20000.0, 1e-6);
    chip.write(0x17, 0x74, 4, 0xF4);
    chip.write(0x22, 0x74, 4, 0xF4);
    // Both outputs are armed at time 0; by 19.999 ms output 1 has passed its start at 16.7 ms and
    // output 2 has not.
    clock.advance(19999);
    EXPECT_NE(chip.read(0x17, 0x7C, 4) & 0x04, 0u) << "output 1's 60 Hz frame came";
    EXPECT_EQ(chip.read(0x22, 0x7C, 4) & 0x04, 0u);
    clock.advance(1);
    EXPECT_EQ(chip.read(0x22, 0x7C, 4), 0x04u) << "output 2's frame bit alone";
}

class OutputFrameProgramTest : public test::SimFixture {};

TEST_F(OutputFrameProgramTest, FiftyHertzRasterPacesTheOutputFrameWait) {
    open_chip();
    write_defaults();
    // Only the line length changes; 2640 in place of 2200 at the same pixel clock stretches the
    // frame from 16.7 to 20 ms.
    g.PS_PANEL_HS_CYCL = 2640;
    set_clock();
    set_output();
    EXPECT_NEAR(board->chip().output_frame().period_us(), 20000.0, 1e-6);
    // 12 ms into a 50 Hz frame; a 60 Hz frame would start 11.3 ms later.
    clock.advance((clock.now_us() / 20000 + 3) * 20000 + 12000 - clock.now_us());
    std::int64_t armed = clock.now_us();
    wait1_povs();
    // From 12 ms into the frame the next start is 20 - 12 = 8 ms away, and the wait must end
    // exactly there.
    EXPECT_EQ(clock.now_us(), armed + 8000);
}

TEST_F(OutputFrameProgramTest, PllRunsFromSynthesizerZero) {
    open_chip();
    write_defaults();
    InitICS307M();
    // A 148.5 MHz format as the output format commands set it: the
    // synthesizer at half the pixel clock, the PLL doubling it.
    SetClockICS307M(0, 74250000);
    // Reference code 0 divides by 1, so the PLL gives 74.25 MHz * 8 / 4 = 148.5 MHz. The
    // synthesizer may miss its target a little, and the PLL doubles that error along with the
    // clock.
    g.PS_REG_POREFDIV = 0;
    g.PS_REG_POFBDIV = 8;
    g.PS_REG_POODIV = 1;
    g.PS_PANEL_HS_CYCL = 2640;
    set_clock();
    set_output();
    ASSERT_TRUE(board->chip().output_frame().pixel_clock_hz().has_value());
    EXPECT_NEAR(*board->chip().output_frame().pixel_clock_hz(), 148.5e6, 2 * 1000.0)
        << "twice the synthesizer's divider error";
    EXPECT_NEAR(board->chip().output_frame().period_us(), 20000.0, 1.0);
}

} // namespace
} // namespace c812::sim
