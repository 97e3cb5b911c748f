#include "platform/linux_console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// Waits until fd is ready for the given event; interrupted waits are retried,
// but a wait for input ends when the program is asked to stop.
void wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR && (events != POLLIN || stop_signal == 0)) {
    }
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
    pending_.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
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

std::size_t LinuxConsole::read_block(void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = std::min(count, pending_.size());
    std::memcpy(out, pending_.data(), done);
    pending_.erase(0, done);
    while (done < count) {
        ssize_t n = ::read(kInput, out + done, count - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (stop_requested())
            break;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_ready(kInput, POLLIN);
        else if (errno != EINTR)
            break;
    }
    return done;
}

bool LinuxConsole::stop_requested() {
    return stop_signal != 0;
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
