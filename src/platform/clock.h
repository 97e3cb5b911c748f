// Time seam: the program's clock, its blocking waits and the interval timer
// whose expiry runs a signal-style handler.
#pragma once

#include <cstdint>

namespace c812 {

class Clock {
  public:
    using TimerHandler = void (*)(int signal);

    virtual ~Clock() = default;
    virtual std::int64_t now_us() = 0;
    // May end early when the interval timer expires during the wait (the
    // handler has then run); the wait is not resumed.
    virtual void sleep_us(std::int64_t duration) = 0;
    // The main loop's pause after a pass with nothing to do: real time passes
    // (a virtual clock counts it as program time as well), but it is no wait
    // of the program's own.
    virtual void idle_us(std::int64_t duration) { sleep_us(duration); }
    // Installs the handler and (re)starts the periodic timer: first expiry
    // one interval from now, then every interval.
    virtual void arm_interval_timer(TimerHandler handler, int interval_seconds) = 0;
};

} // namespace c812
