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

} // namespace c812
