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

std::size_t StringConsole::read_block(void* buffer, std::size_t count) {
    std::size_t done = 0;
    auto* out_bytes = static_cast<char*>(buffer);
    while (done < count && !pending_.empty()) {
        std::string& chunk = pending_.front();
        std::size_t n = std::min(chunk.size(), count - done);
        std::memcpy(out_bytes + done, chunk.data(), n);
        done += n;
        if (n == chunk.size())
            pending_.pop_front();
        else
            chunk.erase(0, n);
    }
    return done;
}

} // namespace c812::test
