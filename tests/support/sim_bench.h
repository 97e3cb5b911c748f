// In-process bench without a test framework: the whole program state reset,
// wired to a simulated board on a manual clock, a string console and the
// simulated shell, in a scratch working directory that holds the shipped mode
// table. The test fixture, the fuzz harnesses and the soak stand on it.
#pragma once

#include "core/globals.h"
#include "platform/trace.h"
#include "sim/board.h"
#include "sim/board_file.h"
#include "sim/sim_clock.h"
#include "sim/sim_shell.h"
#include "support/mode_rows.h"
#include "support/test_console.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace c812::test {

class SimBench {
  public:
    // Without the trace the board keeps no request records either, so a long
    // run stays in flat memory.
    enum class Trace { on, off };

    explicit SimBench(Trace trace = Trace::on);
    ~SimBench();
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    // Fresh program state on a fresh board; the trace starts empty.
    void reset(const sim::BoardConfig& config = sim::default_board_config());
    // Empties the home directory and puts the shipped mode table back, for a
    // run that must not see the files an earlier one left.
    void restore_files();
    // Start-up up to the loop: System_Init as main runs it.
    void start_up();
    // The trace lines written since the last call.
    std::vector<std::string> take_trace();
    // The register write lines ("W ...") among them.
    std::vector<std::string> take_writes();
    // Replaces the mode table in the working directory.
    void write_mode_table(const std::string& text);
    // Writes the rows as the mode table and loads it.
    void load_mode_table(const std::vector<ModeRow>& rows);
    // Puts other devices (a FakeChip) in the board's place, traced alike.
    void use_devices(Devices& devices);
    // The chip opened and its bank cache set, as start-up does first.
    void open_chip();
    // Output and memory defaults and the setting defaults, without chip access.
    void write_defaults();
    // Starts the output and the trace afresh.
    void forget_output();

    std::filesystem::path work_dir;
    std::filesystem::path home_dir;
    sim::ManualClock clock;
    StringConsole console;
    std::unique_ptr<sim::Board> board;
    std::unique_ptr<sim::SimShell> shell;

  private:
    Trace tracing_;
    std::filesystem::path previous_dir_;
    std::ostringstream trace_text_;
    std::unique_ptr<TraceLog> trace_;
    std::unique_ptr<TracingDevices> traced_devices_;
    std::unique_ptr<TracingShell> traced_shell_;
};

} // namespace c812::test
