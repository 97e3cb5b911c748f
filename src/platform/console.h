// Host line seam: the console serial line the host talks on (standard input
// and output), its terminal attributes, and the diagnostic error stream.
#pragma once

#include <cstddef>
#include <string_view>
#include <termios.h>

namespace c812 {

struct BlockRead {
    std::size_t bytes = 0;
    bool closed = false; // the line reached its end (or failed) before the block was complete
};

class Console {
  public:
    virtual ~Console() = default;
    // false when the line is no terminal (a pipe, a file).
    virtual bool get_attributes(termios& attributes) = 0;
    // Applied at once (TCSANOW).
    virtual bool set_attributes(const termios& attributes) = 0;
    // One line without blocking: stores at most capacity - 1 characters and a
    // terminating zero, the line end included when it fits; a longer line is
    // split and its rest comes with the next call. Returns the characters
    // stored, 0 when nothing is waiting.
    virtual std::size_t read_line(char* buffer, std::size_t capacity) = 0;
    // Blocks until count bytes have arrived, the line ends, or no byte came
    // for idle_limit_ms; fewer bytes than asked tell which of the last two.
    virtual BlockRead read_block(void* buffer, std::size_t count, int idle_limit_ms) = 0;
    // Drops, without blocking, input already waiting: at most limit
    // characters, up to and including the first line end.
    virtual void discard_pending_line(std::size_t limit) = 0;
    virtual void write_out(std::string_view text) = 0;
    virtual void write_err(std::string_view text) = 0;
    // True once the user or the system asked the program to end (Ctrl-C,
    // SIGTERM, a hang-up): the loop then ends as after "quit".
    virtual bool stop_requested() { return false; }
};

} // namespace c812
