#include "core/timer.h"

#include "core/globals.h"

namespace c812 {
namespace {

constexpr int kCheckIntervalSeconds = 2;

} // namespace

void Timer_Handele(int) {
    g.Time_Up = 1;
}

void System_Init_Timer() {
    g.os.clock->arm_interval_timer(&Timer_Handele, kCheckIntervalSeconds);
}

void Reset_Timer_Sign() {
    g.Time_Up = 0;
    g.os.clock->arm_interval_timer(&Timer_Handele, kCheckIntervalSeconds);
}

void wait_full_us(std::int64_t duration_us) {
    // Ticks come seconds apart, so a few resumptions cover any wait of the
    // program; the bound keeps a clock that stands still from holding it.
    constexpr int kMaxSleeps = 8;
    const std::int64_t end = g.os.clock->now_us() + duration_us;
    std::int64_t left = duration_us;
    for (int i = 0; i < kMaxSleeps && left > 0; ++i) {
        g.os.clock->sleep_us(left);
        left = end - g.os.clock->now_us();
    }
}

} // namespace c812
