// The host line on the board: standard input and output, the terminal
// attributes of standard input, and standard error for diagnostics.
#pragma once

#include "platform/console.h"

#include <string>
#include <sys/types.h>

namespace c812 {

class LinuxConsole : public Console {
  public:
    bool get_attributes(termios& attributes) override;
    bool set_attributes(const termios& attributes) override;
    // Makes standard input non-blocking (its status flags become exactly
    // O_NONBLOCK). Input is buffered, so that several lines arriving in one
    // read are all delivered; a line without its end is held back until the
    // end arrives, the input closes or it fills the buffer. At most capacity
    // bytes are read per call, and none while a whole line or a buffer's
    // worth is held.
    std::size_t read_line(char* buffer, std::size_t capacity) override;
    BlockRead read_block(void* buffer, std::size_t count, int idle_limit_ms) override;
    void discard_pending_line(std::size_t limit) override;
    void write_out(std::string_view text) override;
    void write_err(std::string_view text) override;
    // Also true once the terminal the program reads hung up without a
    // signal (its other side closed): nothing can arrive any more.
    bool stop_requested() override;

    // SIGINT, SIGTERM and SIGHUP only mark the request, so that the loop
    // ends and the console is restored outside the handler. A blocking read
    // that such a signal interrupts returns what it has.
    static void watch_stop_signals();

  private:
    // Appends at most count bytes of what standard input holds now; false
    // when it reached end of input.
    bool read_without_blocking(std::size_t count);
    // After a read that ended (n = 0) or failed with error.
    void note_hang_up(ssize_t n, int error);

    std::string pending_;
    bool hung_up_ = false;
};

} // namespace c812
