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
    std::size_t read_block(void* buffer, std::size_t count) override;
    void write_out(std::string_view text) override { out += text; }
    void write_err(std::string_view text) override { err += text; }

  private:
    std::deque<std::string> pending_;
};

} // namespace c812::test
