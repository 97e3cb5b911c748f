/*
 * Resets the program's globals and points their device, console, clock and shell hooks at a
 * simulated board, with one scratch directory per process as the working directory.
 */
#include "bench_board.h"

#include "sim/board_file.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace c812::bench {
namespace {

const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "c812-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path from here on.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::filesystem::copy_file(C812_MODE_TABLE,
                                   std::filesystem::path(pattern) / "ORVANTA_SigModeTBL.csv");
        return std::filesystem::path(pattern);
    }();
    return dir;
}

} // namespace

BenchBoard::BenchBoard(bool record) {
    const std::filesystem::path& dir = scratch_dir();
    std::filesystem::current_path(dir);
    // Clears what an earlier board left behind, so the hooks below must be set after it.
    g = Globals{};
    board = std::make_unique<sim::Board>(sim::default_board_config(), clock);
    if (record)
        board->record_requests();
    shell = std::make_unique<sim::SimShell>(dir.string(), dir.string());
    board->set_shell(*shell, dir);
    // g only borrows these objects; this board still owns them.
    g.os.devices = board.get();
    g.os.console = &console;
    g.os.clock = &clock;
    g.os.shell = shell.get();
    g.os.home = dir.string();
}

} // namespace c812::bench
