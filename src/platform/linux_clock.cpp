/*
 * Measures time from construction on a clock that wall-time changes do not move, and drives the
 * periodic SIGALRM timer.
 */
#include "platform/linux_clock.h"

#include <csignal>
#include <ctime>
#include <sys/time.h>

namespace c812 {
namespace {

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, since seconds times a billion overflows 32 bits.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

LinuxClock::LinuxClock() : origin_ns_(monotonic_ns()) {}

std::int64_t LinuxClock::now_us() {
    return (monotonic_ns() - origin_ns_) / 1000;
}

void LinuxClock::sleep_us(std::int64_t duration) {
    if (duration <= 0)
        return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(duration / 1'000'000);
    // 1,500,000 us splits into 1 s and 500,000,000 ns, keeping tv_nsec below one second.
    ts.tv_nsec = static_cast<long>(duration % 1'000'000) * 1000;
    // A timer signal ends the wait; it is not resumed.
    nanosleep(&ts, nullptr);
}

void LinuxClock::arm_interval_timer(TimerHandler handler, int interval_seconds) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // The handler goes in before the timer starts, because an unhandled SIGALRM ends the process.
    sigaction(SIGALRM, &action, nullptr);

    itimerval value{};
    value.it_interval.tv_sec = interval_seconds;
    value.it_value.tv_sec = interval_seconds;
    setitimer(ITIMER_REAL, &value, nullptr);
}

} // namespace c812
