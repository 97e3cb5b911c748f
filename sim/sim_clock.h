// Program clocks of the simulated board. Both are virtual: program time
// starts at 0 and moves only by what the program does, never with the
// machine's real time, so the same input gives the same run on any machine.
#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace c812::sim {

// Time moves only when the program sleeps or pauses, or when something
// (a test, the board's requests) advances it. The interval timer's handler
// runs when program time reaches an expiry: a sleep that reaches one ends
// there, after the handler, as a signal would end it.
class ManualClock : public Clock {
  public:
    std::int64_t now_us() override { return now_; }
    // Returns at once.
    void sleep_us(std::int64_t duration) override;
    void arm_interval_timer(TimerHandler handler, int interval_seconds) override;

    // Moves time on, running the handler once for every expiry passed.
    void advance(std::int64_t duration);

  protected:
    // Program time the sleep will take: the duration, or less when an expiry ends it.
    std::int64_t sleep_length(std::int64_t duration) const;

  private:
    bool timer_due(std::int64_t until) const;
    void fire();

    std::int64_t now_ = 0;
    TimerHandler handler_ = nullptr;
    std::int64_t interval_ = 0;
    std::int64_t next_expiry_ = 0;
};

// The clock of --fast-clock: waits return at once, and the main loop's idle
// pause really sleeps for the program time it counts, so an idle board costs
// no CPU and an interactive host sees the timer about as often as on a board.
class FastClock : public ManualClock {
  public:
    void idle_us(std::int64_t duration) override;
};

} // namespace c812::sim
