// Lines out of the bytes a board sends, however the line between delivers
// them: the board ends lines with CR LF, a terminal with output processing
// turns that into CR CR LF, another may turn LF into CR. Any run of CR and
// LF ends a line, so no line carries a CR and no empty lines appear; NUL
// bytes (line noise) are dropped; a line longer than kMaxLine is cut there
// and its rest read as the next line, so a board that never ends a line
// cannot make the reader hold more than that.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace c812::host {

class LineReader {
  public:
    static constexpr std::size_t kMaxLine = 4096;

    // Takes the bytes as they arrived, any chunk size.
    void feed(std::string_view bytes);
    // The next complete line, without its end; nothing while none is complete.
    std::optional<std::string> next();
    // Bytes held of a line whose end has not arrived.
    std::size_t partial() const { return current_.size(); }

  private:
    void end_line();

    std::string current_;
    std::deque<std::string> complete_;
};

} // namespace c812::host
