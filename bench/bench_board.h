// The program wired to a fresh simulated board for benchmarks: manual clock
// (waits skipped), no trace, a silent console, a scratch working directory
// that holds the shipped mode table.
#pragma once

#include "core/globals.h"
#include "sim/board.h"
#include "sim/sim_clock.h"
#include "sim/sim_shell.h"

#include <memory>

namespace c812::bench {

class NullConsole : public Console {
  public:
    bool get_attributes(termios&) override { return false; }
    bool set_attributes(const termios&) override { return false; }
    std::size_t read_line(char*, std::size_t) override { return 0; }
    BlockRead read_block(void*, std::size_t, int) override { return {0, true}; }
    void discard_pending_line(std::size_t) override {}
    void write_out(std::string_view) override {}
    void write_err(std::string_view) override {}
};

struct BenchBoard {
    // record: keep the record of chip requests (a benchmark of millions of
    // requests counts them instead).
    explicit BenchBoard(bool record = true);

    sim::ManualClock clock;
    NullConsole console;
    std::unique_ptr<sim::Board> board;
    std::unique_ptr<sim::SimShell> shell;
};

} // namespace c812::bench
