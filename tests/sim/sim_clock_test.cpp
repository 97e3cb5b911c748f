#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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
    FastClock clock;
};

// Program time never moves with real time: only waits, pauses and advances move it.
TEST_F(FastClockTest, SleepsReturnAtOnceAndRealTimeDoesNotCount) {
    clock.sleep_us(3'600'000'000LL); // an hour
    // Until real time has visibly moved on: a condition, not a duration.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
    }
    EXPECT_EQ(clock.now_us(), 3'600'000'000LL);
}

TEST_F(FastClockTest, IdlePauseIsProgramTimeAndEndsAtAnExpiry) {
    clock.arm_interval_timer(count_tick, 2);
    clock.idle_us(1500);
    EXPECT_EQ(clock.now_us(), 1500);
    clock.advance(1'998'000);
    clock.idle_us(1000);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.now_us(), 2'000'000);
}

TEST_F(FastClockTest, TheTimerNeedsNoSignal) {
    clock.arm_interval_timer(count_tick, 1);
    itimerval armed{};
    getitimer(ITIMER_REAL, &armed);
    EXPECT_EQ(armed.it_value.tv_sec, 0);
    EXPECT_EQ(armed.it_value.tv_usec, 0);
    clock.advance(999'999);
    EXPECT_EQ(ticks, 0);
    clock.advance(1);
    EXPECT_EQ(ticks, 1);
}

} // namespace
} // namespace c812::sim
