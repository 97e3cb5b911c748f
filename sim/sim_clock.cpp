#include "sim/sim_clock.h"

#include <csignal>
#include <ctime>

namespace c812::sim {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Disarmed when the interval is not positive, as setitimer with a zero interval.
std::int64_t interval_us(int interval_seconds) {
    return interval_seconds > 0 ? interval_seconds * kMicrosPerSecond : 0;
}

} // namespace

// ---- ManualClock

std::int64_t ManualClock::sleep_length(std::int64_t duration) const {
    const std::int64_t until = now_ + (duration > 0 ? duration : 0);
    return timer_due(until) ? next_expiry_ - now_ : until - now_;
}

void ManualClock::sleep_us(std::int64_t duration) {
    const std::int64_t until = now_ + sleep_length(duration);
    const bool ended_by_timer = timer_due(until);
    now_ = until;
    if (ended_by_timer)
        fire();
}

void ManualClock::arm_interval_timer(TimerHandler handler, int interval_seconds) {
    interval_ = interval_us(interval_seconds);
    // A null handler marks the timer as disarmed. With an interval of 0 and a handler, advance()
    // would never get past the expiry.
    handler_ = interval_ > 0 ? handler : nullptr;
    next_expiry_ = now_ + interval_;
}

void ManualClock::advance(std::int64_t duration) {
    const std::int64_t until = now_ + (duration > 0 ? duration : 0);
    while (timer_due(until)) {
        now_ = next_expiry_;
        fire();
    }
    now_ = until;
}

// An expiry always lies ahead of now: each one is fired as time reaches it.
bool ManualClock::timer_due(std::int64_t until) const {
    return handler_ != nullptr && next_expiry_ <= until;
}

void ManualClock::fire() {
    // The expiry moves first, so a handler that arms the timer again keeps its new expiry.
    next_expiry_ += interval_;
    handler_(SIGALRM);
}

// ---- FastClock

void FastClock::idle_us(std::int64_t duration) {
    const std::int64_t length = sleep_length(duration);
    timespec pause{static_cast<time_t>(length / kMicrosPerSecond),
                   static_cast<long>(length % kMicrosPerSecond) * 1000};
    nanosleep(&pause, nullptr);
    sleep_us(length);
}

} // namespace c812::sim
