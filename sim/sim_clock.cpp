/*
 * Implements two program clocks whose sleeps cost no real time and whose interval timer calls a
 * handler with SIGALRM. ManualClock only does arithmetic on its own counter. FastClock adds
 * skipped waits to the monotonic clock and keeps a real timer armed, so its handler can run from a
 * sleep or from the signal. Both paths meet in fire_if_due(), and AlarmBlock keeps the signal out
 * while the shared expiry fields change.
 */
#include "sim/sim_clock.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <sys/time.h>

namespace c812::sim {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Disarmed when the interval is not positive, as setitimer with a zero interval.
std::int64_t interval_us(int interval_seconds) {
    return interval_seconds > 0 ? interval_seconds * kMicrosPerSecond : 0;
}

} // namespace

// ---- ManualClock

void ManualClock::sleep_us(std::int64_t duration) {
    // A sleep cut short drops its remainder: with an expiry at 1 s, sleeping 3 s from 0 returns at
    // 1 s.
    std::int64_t until = now_ + (duration > 0 ? duration : 0);
    if (timer_due(until)) {
        if (next_expiry_ > now_)
            now_ = next_expiry_;
        fire();
        return;
    }
    now_ = until;
}

void ManualClock::arm_interval_timer(TimerHandler handler, int interval_seconds) {
    interval_ = interval_us(interval_seconds);
    // A null handler marks the timer as disarmed. With an interval of 0 and a handler, advance()
    // would never get past the expiry.
    handler_ = interval_ > 0 ? handler : nullptr;
    next_expiry_ = now_ + interval_;
}

void ManualClock::advance(std::int64_t duration) {
    std::int64_t until = now_ + (duration > 0 ? duration : 0);
    // With a 1 s interval, advancing 3.5 s from 0 runs the handler at 1, 2 and 3 s.
    while (timer_due(until)) {
        if (next_expiry_ > now_)
            now_ = next_expiry_;
        fire();
    }
    now_ = until;
}

bool ManualClock::timer_due(std::int64_t until) const {
    return handler_ != nullptr && next_expiry_ <= until;
}

void ManualClock::fire() {
    // The expiry moves first, so a handler that arms the timer again keeps its new expiry.
    next_expiry_ += interval_;
    handler_(SIGALRM);
}

// ---- FastClock

namespace {

std::atomic<FastClock*> active_fast_clock{nullptr};
struct sigaction previous_alarm_action;
bool alarm_action_installed = false;

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Keeps SIGALRM away while the clock's bookkeeping changes.
class AlarmBlock {
  public:
    AlarmBlock() {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &previous_);
    }
    // Restores the earlier mask instead of unblocking, so a caller that had SIGALRM blocked keeps
    // it blocked.
    ~AlarmBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    AlarmBlock(const AlarmBlock&) = delete;
    AlarmBlock& operator=(const AlarmBlock&) = delete;

  private:
    sigset_t previous_;
};

void set_real_timer(std::int64_t first_us, std::int64_t interval) {
    itimerval value{};
    value.it_value.tv_sec = static_cast<time_t>(first_us / kMicrosPerSecond);
    value.it_value.tv_usec = static_cast<suseconds_t>(first_us % kMicrosPerSecond);
    value.it_interval.tv_sec = static_cast<time_t>(interval / kMicrosPerSecond);
    value.it_interval.tv_usec = static_cast<suseconds_t>(interval % kMicrosPerSecond);
    setitimer(ITIMER_REAL, &value, nullptr);
}

} // namespace

FastClock::FastClock() : origin_ns_(monotonic_ns()) {}

FastClock::~FastClock() {
    AlarmBlock block;
    FastClock* self = this;
    // Only the clock that armed the timer last gives SIGALRM back; any other leaves the timer and
    // the action alone.
    if (!active_fast_clock.compare_exchange_strong(self, nullptr))
        return;
    set_real_timer(0, 0);
    sigaction(SIGALRM, &previous_alarm_action, nullptr);
    alarm_action_installed = false;
}

std::int64_t FastClock::program_now() const {
    return (monotonic_ns() - origin_ns_) / 1000 + skipped_us_;
}

std::int64_t FastClock::now_us() {
    return program_now();
}

void FastClock::sleep_us(std::int64_t duration) {
    AlarmBlock block;
    std::int64_t now = program_now();
    if (handler_ != nullptr && next_expiry_ <= now + duration) {
        // A signal would have ended the wait at the expiry.
        if (next_expiry_ > now)
            skipped_us_ += next_expiry_ - now;
        fire_if_due();
    } else if (duration > 0) {
        skipped_us_ += duration;
    }
    // The skip shortened the real time left until the next expiry, so the real timer must be set
    // again.
    if (handler_ != nullptr)
        arm_real_timer();
}

void FastClock::idle_us(std::int64_t duration) {
    timespec pause{static_cast<time_t>(duration / 1000000),
                   static_cast<long>(duration % 1000000) * 1000};
    // A signal ends the pause early, and the rest is not slept.
    nanosleep(&pause, nullptr);
}

void FastClock::arm_interval_timer(TimerHandler handler, int interval_seconds) {
    AlarmBlock block;
    interval_ = interval_us(interval_seconds);
    handler_ = interval_ > 0 ? handler : nullptr;
    next_expiry_ = program_now() + interval_;
    if (handler_ == nullptr) {
        set_real_timer(0, 0);
        return;
    }
    active_fast_clock = this;
    // Installed once: a second sigaction would save on_alarm itself as the action to restore.
    if (!alarm_action_installed) {
        struct sigaction action {};
        action.sa_handler = &FastClock::on_alarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGALRM, &action, &previous_alarm_action);
        alarm_action_installed = true;
    }
    arm_real_timer();
}

void FastClock::on_alarm(int) {
    if (FastClock* clock = active_fast_clock.load())
        clock->fire_if_due();
}

// Runs on the main thread with SIGALRM blocked, or in the signal handler.
void FastClock::fire_if_due() {
    std::int64_t now = program_now();
    // An alarm that arrives after a sleep has already served its expiry ends here, so the handler
    // does not run twice.
    if (handler_ == nullptr || next_expiry_ > now)
        return;
    // Missed expiries merge into one call: expiry 1 s, interval 1 s and now 3.5 s give a next
    // expiry of 4 s.
    while (next_expiry_ <= now)
        next_expiry_ += interval_;
    handler_(SIGALRM);
}

void FastClock::arm_real_timer() {
    std::int64_t left = next_expiry_ - program_now();
    // At least 1 us, because a first value of 0 would disarm the timer.
    set_real_timer(left > 0 ? left : 1, interval_);
}

} // namespace c812::sim
