// The program's clock on the board: monotonic time, nanosleep and the real
// interval timer with SIGALRM.
#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace c812 {

class LinuxClock : public Clock {
  public:
    LinuxClock();
    // Microseconds of CLOCK_MONOTONIC since construction.
    std::int64_t now_us() override;
    void sleep_us(std::int64_t duration) override;
    void arm_interval_timer(TimerHandler handler, int interval_seconds) override;

  private:
    std::int64_t origin_ns_;
};

} // namespace c812
