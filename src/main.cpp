// Entry point: reads the options, puts the program on the real board or the
// simulated one, and runs it.
#include "app/main_loop.h"
#include "c812_version.h"
#include "core/globals.h"
#include "platform/linux_clock.h"
#include "platform/linux_console.h"
#include "platform/linux_devices.h"
#include "platform/linux_shell.h"
#include "platform/trace.h"
#include "sim/board.h"
#include "sim/board_file.h"
#include "sim/sim_clock.h"
#include "sim/sim_shell.h"
#include "sim/snapshot_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: C812A [--sim[=BOARD_FILE]] [--trace=FILE] [--trace-waits] [--home=DIR]\n"
    "             [--fast-clock] [--idle-sleep-us=N] [--help] [--version]\n"
    "  --sim[=FILE]       run on the simulated board (board file: see docs/simulator.md)\n"
    "  --trace=FILE       write one line per device request to FILE\n"
    "  --trace-waits      also trace every wait of the program with its length\n"
    "  --home=DIR         directory that stands for /home (default /home)\n"
    "  --fast-clock       simulation only: program time moves only by the program's waits\n"
    "                     (returned at once), its idle pauses and each device request\n"
    "  --idle-sleep-us=N  pause N microseconds after a main-loop pass with nothing to do\n"
    "                     (default 0 on the board, 1000 with --sim)\n";

// Pause of an idle simulated board: about 5 % of a core instead of a whole one.
constexpr long kSimIdleSleepUs = 1000;

// The defaults describe a run on the real board without tracing.
struct Options {
    bool sim = false;
    std::string board_file;
    std::string trace_file;
    bool trace_waits = false;
    std::string home = "/home";
    bool fast_clock = false;
    // Empty means the option was not given, which differs from an explicit 0: the default depends
    // on --sim and is chosen at the end of main.
    std::optional<long> idle_sleep_us;
};

// The options that take a value, written --name=VALUE.
constexpr std::string_view kValueOptions[] = {"--trace", "--home", "--idle-sleep-us"};

// Matches when '=' directly follows the name, so --trace-waits is not taken for --trace. An empty
// value still matches and is left to the caller to reject.
bool value_of(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name || arg.size() <= name.size() || arg[name.size()] != '=')
        return false;
    value = std::string(arg.substr(name.size() + 1));
    return true;
}

// Returns an exit code when the program must not run.
std::optional<int> parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string value;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("C812A " C812_VERSION);
            return 0;
        }
        std::string_view name = arg.substr(0, arg.find('='));
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) !=
                std::end(kValueOptions) &&
            arg.size() <= name.size() + 1) {
            std::fprintf(stderr, "C812A: %.*s needs =VALUE (%.*s=VALUE)\n",
                         static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()),
                         name.data());
            return 2;
        }
        if (arg == "--sim") {
            o.sim = true;
        } else if (value_of(arg, "--sim", value)) {
            if (value.empty()) {
                std::fprintf(stderr, "C812A: --sim= needs a board file (or plain --sim)\n");
                return 2;
            }
            o.sim = true;
            o.board_file = value;
        } else if (value_of(arg, "--trace", value)) {
            o.trace_file = value;
        } else if (arg == "--trace-waits") {
            o.trace_waits = true;
        } else if (value_of(arg, "--home", value)) {
            o.home = value;
        } else if (arg == "--fast-clock") {
            o.fast_clock = true;
        } else if (value_of(arg, "--idle-sleep-us", value)) {
            long us = -1;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
            o.idle_sleep_us = us;
            if (ec != std::errc() || end != value.data() + value.size() || us < 0) {
                std::fprintf(stderr,
                             "C812A: --idle-sleep-us needs a whole number of microseconds\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "C812A: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (o.trace_waits && o.trace_file.empty()) {
        std::fprintf(stderr, "C812A: --trace-waits needs --trace=FILE\n");
        return 2;
    }
    if (o.fast_clock && !o.sim) {
        std::fprintf(stderr, "C812A: --fast-clock works only with --sim\n");
        return 2;
    }
    // A pass that makes no request would take no program time, so the timer
    // would never come while the board has nothing to do.
    if (o.fast_clock && o.idle_sleep_us == 0) {
        std::fprintf(stderr, "C812A: --fast-clock needs an idle pause (--idle-sleep-us of at "
                             "least 1)\n");
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto code = parse_options(argc, argv, options))
        return *code;

    c812::sim::BoardConfig board_config = c812::sim::default_board_config();
    if (!options.board_file.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(options.board_file, ec)) {
            std::fprintf(stderr, "C812A: board file '%s' is a directory\n",
                         options.board_file.c_str());
            return 2;
        }
        std::ifstream in(options.board_file);
        if (!in) {
            std::fprintf(stderr, "C812A: cannot read board file '%s'\n",
                         options.board_file.c_str());
            return 2;
        }
        std::string error;
        if (!c812::sim::parse_board_file(in, board_config, error)) {
            std::fprintf(stderr, "C812A: %s: %s\n", options.board_file.c_str(), error.c_str());
            return 2;
        }
    }

    c812::LinuxConsole console;
    c812::LinuxConsole::watch_stop_signals();
    c812::LinuxClock real_clock;
    c812::sim::FastClock fast_clock;
    c812::Clock* clock = options.fast_clock ? static_cast<c812::Clock*>(&fast_clock) : &real_clock;

    c812::LinuxDevices linux_devices;
    c812::LinuxShell linux_shell;
    std::unique_ptr<c812::sim::Board> board;
    std::unique_ptr<c812::sim::SimShell> sim_shell;
    std::unique_ptr<c812::sim::SnapshotWriter> snapshot;
    c812::Devices* devices = &linux_devices;
    c812::Shell* shell = &linux_shell;
    if (options.sim) {
        board = std::make_unique<c812::sim::Board>(board_config, *clock);
        if (options.fast_clock)
            board->charge_requests_to(fast_clock);
        sim_shell = std::make_unique<c812::sim::SimShell>(options.home,
                                                          std::filesystem::current_path().string());
        board->set_shell(*sim_shell, options.home);
        snapshot = std::make_unique<c812::sim::SnapshotWriter>(board->chip());
        devices = board.get();
        shell = sim_shell.get();
    }

    std::ofstream trace_out;
    std::unique_ptr<c812::TraceLog> trace;
    std::unique_ptr<c812::TracingDevices> traced_devices;
    std::unique_ptr<c812::TracingShell> traced_shell;
    std::unique_ptr<c812::TracingClock> traced_clock;
    if (!options.trace_file.empty()) {
        trace_out.open(options.trace_file, std::ios::out | std::ios::trunc);
        if (!trace_out) {
            std::fprintf(stderr, "C812A: cannot write trace file '%s'\n",
                         options.trace_file.c_str());
            return 2;
        }
        trace = std::make_unique<c812::TraceLog>(trace_out);
        traced_devices = std::make_unique<c812::TracingDevices>(*devices, *trace);
        traced_shell = std::make_unique<c812::TracingShell>(*shell, *trace);
        devices = traced_devices.get();
        shell = traced_shell.get();
        if (options.trace_waits) {
            traced_clock = std::make_unique<c812::TracingClock>(*clock, *trace);
            clock = traced_clock.get();
        }
    }

    c812::g.os.devices = devices;
    c812::g.os.console = &console;
    c812::g.os.clock = clock;
    c812::g.os.shell = shell;
    c812::g.os.snapshot = snapshot.get();
    c812::g.os.home = options.home;
    c812::g.os.idle_sleep_us = options.idle_sleep_us.value_or(options.sim ? kSimIdleSleepUs : 0);
    return c812::main_program();
}
