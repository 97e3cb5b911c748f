/*
 * Plays the terminal from a queue of strings that send() fills. read_line() and
 * discard_pending_line() work on the front entry alone, while read_block() runs across entries, as
 * raw input would. Whatever a call does not use stays at the front for the next one.
 */
#include "support/test_console.h"

#include <algorithm>
#include <cstring>

namespace c812::test {

bool StringConsole::get_attributes(termios& a) {
    if (!is_terminal)
        return false;
    a = attributes;
    return true;
}

bool StringConsole::set_attributes(const termios& a) {
    if (!is_terminal)
        return false;
    attributes = a;
    return true;
}

// Keeps one byte for the terminator: with a capacity of 8, a 10-character entry comes back as 7
// characters and then 3. Returns 0 when nothing is queued.
std::size_t StringConsole::read_line(char* buffer, std::size_t capacity) {
    if (pending_.empty() || capacity == 0)
        return 0;
    std::string& line = pending_.front();
    std::size_t n = std::min(line.size(), capacity - 1);
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
    if (n == line.size())
        pending_.pop_front();
    else
        line.erase(0, n);
    return n;
}

BlockRead StringConsole::read_block(void* buffer, std::size_t count, int idle_limit_ms) {
    last_idle_limit_ms = idle_limit_ms;
    BlockRead result;
    auto* out_bytes = static_cast<char*>(buffer);
    while (result.bytes < count && !pending_.empty()) {
        std::string& chunk = pending_.front();
        std::size_t n = std::min(chunk.size(), count - result.bytes);
        std::memcpy(out_bytes + result.bytes, chunk.data(), n);
        result.bytes += n;
        if (n == chunk.size())
            pending_.pop_front();
        else
            chunk.erase(0, n);
    }
    // A full block is not reported as closed, even when it took the last of the queue; the end
    // shows on the next read that falls short.
    result.closed = result.bytes < count && !idle;
    return result;
}

void StringConsole::discard_pending_line(std::size_t limit) {
    if (pending_.empty())
        return;
    std::string& chunk = pending_.front();
    std::size_t end = chunk.find('\n');
    // Takes the line feed along with the line. Without one in the entry, the entry counts as the
    // whole line, still cut to limit.
    std::size_t n = std::min(end == std::string::npos ? chunk.size() : end + 1, limit);
    chunk.erase(0, n);
    if (chunk.empty())
        pending_.pop_front();
}

} // namespace c812::test
