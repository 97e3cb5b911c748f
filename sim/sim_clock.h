// Program clocks of the simulated board: a manual clock for unit tests and a
// fast clock that skips every wait, both starting at program time 0.
#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace c812::sim {

// Time moves only when the program sleeps or a test advances it.
class ManualClock : public Clock {
  public:
    std::int64_t now_us() override { return now_; }
    // Ends at the first timer expiry it reaches, after the handler ran.
    void sleep_us(std::int64_t duration) override;
    void arm_interval_timer(TimerHandler handler, int interval_seconds) override;

    // Moves time on, running the handler once for every expiry passed.
    void advance(std::int64_t duration);

  private:
    bool timer_due(std::int64_t until) const;
    void fire();

    std::int64_t now_ = 0;
    TimerHandler handler_ = nullptr;
    std::int64_t interval_ = 0;
    std::int64_t next_expiry_ = 0;
};

// Program time is real time since construction plus every skipped wait. Waits
// return at once; the interval timer runs on program time, also while the
// program never sleeps (a real SIGALRM is kept armed for the real time left
// until the next expiry). One instance at a time owns SIGALRM.
class FastClock : public Clock {
  public:
    FastClock();
    ~FastClock() override;
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

    std::int64_t now_us() override;
    void sleep_us(std::int64_t duration) override;
    // A real pause: program time moves on with real time only, so an idle
    // loop does not race the clock ahead.
    void idle_us(std::int64_t duration) override;
    void arm_interval_timer(TimerHandler handler, int interval_seconds) override;

  private:
    static void on_alarm(int signal);
    std::int64_t program_now() const;
    void fire_if_due();
    void arm_real_timer();

    std::int64_t origin_ns_ = 0;
    std::int64_t skipped_us_ = 0;
    // Changed only while SIGALRM is blocked, so the handler sees them whole.
    TimerHandler handler_ = nullptr;
    std::int64_t interval_ = 0;
    std::int64_t next_expiry_ = 0;
};

} // namespace c812::sim
