#include "platform/linux_console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace c812 {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal) {
    stop_signal = signal;
}

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kError = 2;

// Waits until fd is ready for the given event or timeout_ms passed (-1: no
// bound); false on timeout. Interrupted waits are retried without restarting
// the bound (the interval timer's signal comes every 2 s), but a wait for
// input ends when the program is asked to stop.
bool wait_ready(int fd, short events, int timeout_ms = -1) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd p{fd, events, 0};
    for (int left = timeout_ms;;) {
        int n = ::poll(&p, 1, left);
        if (n >= 0)
            return n > 0;
        if (errno != EINTR || (events == POLLIN && stop_signal != 0))
            return true; // the read that follows reports the failure or the stop
        if (timeout_ms >= 0) {
            auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
        }
    }
}

// A terminal whose other side is gone (a closed pseudo-terminal master, a
// hung-up line) reads as end of input or fails with EIO, and refuses every
// terminal request with EIO. A pipe's end of input is no hang-up: a pipe has
// no terminal attributes at all (ENOTTY).
bool input_hung_up(ssize_t n, int error) {
    if (n < 0)
        return error == EIO;
    termios t{};
    return tcgetattr(kInput, &t) != 0 && errno == EIO;
}

// Standard output may share its open file with the non-blocking standard
// input, so a full output waits instead of losing bytes.
void write_all(int fd, std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_ready(fd, POLLOUT);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

} // namespace

bool LinuxConsole::get_attributes(termios& attributes) {
    return tcgetattr(kInput, &attributes) == 0;
}

bool LinuxConsole::set_attributes(const termios& attributes) {
    return tcsetattr(kInput, TCSANOW, &attributes) == 0;
}

bool LinuxConsole::read_without_blocking(std::size_t count) {
    std::size_t held = pending_.size();
    pending_.resize(held + count);
    ssize_t n;
    do {
        n = ::read(kInput, pending_.data() + held, count);
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    pending_.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n == 0 || (n < 0 && error != EAGAIN && error != EWOULDBLOCK))
        note_hang_up(n, error);
    return n != 0;
}

std::size_t LinuxConsole::read_line(char* buffer, std::size_t capacity) {
    if (capacity == 0)
        return 0;
    ::fcntl(kInput, F_SETFL, O_NONBLOCK);
    // At most one buffer a pass, and only while less than a line is held: the
    // rest waits in the kernel, which holds the sender back, so memory stays
    // bounded and the loop keeps its pace however fast the host sends.
    bool closed = false;
    if (pending_.find('\n') == std::string::npos && pending_.size() < capacity)
        closed = !read_without_blocking(capacity);

    std::size_t limit = capacity - 1;
    std::size_t end = pending_.find('\n');
    std::size_t line = end == std::string::npos ? pending_.size() : end + 1;
    bool complete = end != std::string::npos || closed;
    std::size_t n = complete || pending_.size() >= limit ? std::min(line, limit) : 0;
    std::memcpy(buffer, pending_.data(), n);
    buffer[n] = '\0';
    pending_.erase(0, n);
    return n;
}

BlockRead LinuxConsole::read_block(void* buffer, std::size_t count, int idle_limit_ms) {
    auto* out = static_cast<char*>(buffer);
    BlockRead result;
    result.bytes = std::min(count, pending_.size());
    std::memcpy(out, pending_.data(), result.bytes);
    pending_.erase(0, result.bytes);
    while (result.bytes < count) {
        if (!wait_ready(kInput, POLLIN, idle_limit_ms))
            break;
        ssize_t n = ::read(kInput, out + result.bytes, count - result.bytes);
        if (n > 0) {
            result.bytes += static_cast<std::size_t>(n);
        } else if (n == 0 || stop_requested() ||
                   (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            note_hang_up(n, errno);
            result.closed = true;
            break;
        }
    }
    return result;
}

void LinuxConsole::discard_pending_line(std::size_t limit) {
    ::fcntl(kInput, F_SETFL, O_NONBLOCK);
    if (pending_.find('\n') == std::string::npos && pending_.size() < limit)
        read_without_blocking(limit - pending_.size());
    std::size_t end = pending_.find('\n');
    pending_.erase(0, std::min(end == std::string::npos ? pending_.size() : end + 1, limit));
}

void LinuxConsole::note_hang_up(ssize_t n, int error) {
    hung_up_ = hung_up_ || input_hung_up(n, error);
}

bool LinuxConsole::stop_requested() {
    return stop_signal != 0 || hung_up_;
}

void LinuxConsole::watch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void LinuxConsole::write_out(std::string_view text) {
    write_all(kOutput, text);
}

void LinuxConsole::write_err(std::string_view text) {
    write_all(kError, text);
}

} // namespace c812
