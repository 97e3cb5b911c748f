/*
 * Checks the two simulated clocks and their repeating interval timer, counting handler runs in one
 * shared counter that each fixture resets. The manual clock moves only when told, so its tests
 * compare exact times. The fast clock skips sleeps but also runs in real time, so its tests allow
 * a margin of up to a second.
 */
#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/time.h>

namespace c812::sim {
namespace {

// A signal handler may write this type, and volatile makes the spinning test below read it anew on
// each pass.
volatile std::sig_atomic_t ticks = 0;
void count_tick(int) {
    ticks = ticks + 1;
}

class ManualClockTest : public ::testing::Test {
  protected:
    void SetUp() override { ticks = 0; }
    ManualClock clock;
};

TEST_F(ManualClockTest, TimeMovesOnlyBySleepsAndAdvances) {
    EXPECT_EQ(clock.now_us(), 0);
    clock.sleep_us(250);
    clock.advance(750);
    EXPECT_EQ(clock.now_us(), 1000);
    clock.sleep_us(-5);
    EXPECT_EQ(clock.now_us(), 1000);
}

TEST_F(ManualClockTest, SleepAcrossAnExpiryEndsThereAfterTheHandler) {
    clock.sleep_us(500'000);
    clock.arm_interval_timer(count_tick, 2);
    clock.sleep_us(1'000'000);
    EXPECT_EQ(ticks, 0);
    // The timer was armed at 0.5 s, so it expires at 2.5 s and cuts this sleep short;
    // uninterrupted it would end at 6.5 s.
    clock.sleep_us(5'000'000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.now_us(), 2'500'000);
    // The next expiry is one interval later; a sleep ending exactly on it reaches it.
    clock.sleep_us(2'000'000);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(clock.now_us(), 4'500'000);
}

TEST_F(ManualClockTest, AdvanceRunsTheHandlerForEveryExpiryPassed) {
    clock.arm_interval_timer(count_tick, 2);
    // Unlike a sleep, an advance goes the whole way and passes the expiries at 2, 4 and 6 s.
    clock.advance(7'000'000);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.now_us(), 7'000'000);
}

TEST_F(ManualClockTest, ReArmingRestartsTheIntervalFromNow) {
    clock.arm_interval_timer(count_tick, 2);
    clock.advance(1'500'000);
    clock.arm_interval_timer(count_tick, 2);
    // The new expiry is 1.5 + 2 = 3.5 s; the old one at 2 s must not fire.
    clock.advance(1'999'999);
    EXPECT_EQ(ticks, 0);
    clock.advance(1);
    EXPECT_EQ(ticks, 1);
}

TEST_F(ManualClockTest, ZeroIntervalDisarms) {
    clock.arm_interval_timer(count_tick, 2);
    clock.arm_interval_timer(count_tick, 0);
    clock.advance(10'000'000);
    EXPECT_EQ(ticks, 0);
}

class FastClockTest : public ::testing::Test {
  protected:
    void SetUp() override { ticks = 0; }
};

TEST_F(FastClockTest, SleepsReturnAtOnceAndAdvanceProgramTime) {
    FastClock clock;
    std::int64_t start = clock.now_us();
    EXPECT_LT(start, 1'000'000);
    clock.sleep_us(3'600'000'000LL); // an hour
    EXPECT_GE(clock.now_us(), start + 3'600'000'000LL);
    // The extra second leaves room for real time spent between the calls.
    EXPECT_LT(clock.now_us(), start + 3'601'000'000LL);
}

TEST_F(FastClockTest, SleepAcrossAnExpiryEndsAtItAfterTheHandler) {
    FastClock clock;
    std::int64_t armed = clock.now_us();
    clock.arm_interval_timer(count_tick, 2);
    clock.sleep_us(10'000'000);
    EXPECT_EQ(ticks, 1);
    std::int64_t woke = clock.now_us();
    EXPECT_GE(woke, armed + 2'000'000);
    EXPECT_LT(woke, armed + 3'000'000);
    // The timer repeats from its first expiry, so this sleep ends near 4 s.
    clock.sleep_us(10'000'000);
    EXPECT_EQ(ticks, 2);
    EXPECT_LT(clock.now_us(), armed + 5'000'000);
}

TEST_F(FastClockTest, TimerTicksInRealTimeWhileTheProgramNeverSleeps) {
    FastClock clock;
    clock.arm_interval_timer(count_tick, 1);
    // Skip most of the interval, then spin: the rest passes in real time.
    clock.sleep_us(900'000);
    EXPECT_EQ(ticks, 0);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    timespec now = start;
    // The limit of about ten seconds turns a timer that never fires into a failed test instead of
    // a hang.
    while (ticks == 0 && now.tv_sec - start.tv_sec < 10)
        clock_gettime(CLOCK_MONOTONIC, &now);
    EXPECT_EQ(ticks, 1);
    EXPECT_GE(clock.now_us(), 1'000'000);
}

TEST_F(FastClockTest, DestroyedClockLeavesNoTimerRunning) {
    {
        FastClock clock;
        clock.arm_interval_timer(count_tick, 1);
    }
    // A zero remaining time means that the process has no real-time timer armed.
    itimerval left{};
    getitimer(ITIMER_REAL, &left);
    EXPECT_EQ(left.it_value.tv_sec, 0);
    EXPECT_EQ(left.it_value.tv_usec, 0);
}

} // namespace
} // namespace c812::sim
