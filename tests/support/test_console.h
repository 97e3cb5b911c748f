// A console for in-process tests: host lines are queued, everything the
// program prints is collected.
#pragma once

#include "platform/console.h"

#include <deque>
#include <string>
#include <utility>

namespace c812::test {

class StringConsole : public Console {
  public:
    std::string out;
    std::string err;
    bool is_terminal = false;
    termios attributes{};

    void send(const std::string& line) { pending_.push_back(line); }
    // Takes and returns what was printed so far.
    std::string take_out() { return std::exchange(out, {}); }

    bool get_attributes(termios& a) override;
    bool set_attributes(const termios& a) override;
    std::size_t read_line(char* buffer, std::size_t capacity) override;
    // Queued text is the input; once it is used up the line counts as closed
    // unless idle is set, when it counts as gone quiet.
    BlockRead read_block(void* buffer, std::size_t count, int idle_limit_ms) override;
    void discard_pending_line(std::size_t limit) override;
    bool idle = false;
    int last_idle_limit_ms = 0;
    void write_out(std::string_view text) override { out += text; }
    void write_err(std::string_view text) override { err += text; }

  private:
    std::deque<std::string> pending_;
};

} // namespace c812::test
