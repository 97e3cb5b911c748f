// Register access path and start-up on the simulated board, with every wait
// skipped (manual clock) and no trace.
#include "core/chip_access.h"
#include "core/globals.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "sim/board.h"
#include "sim/board_file.h"
#include "sim/sim_clock.h"
#include "sim/sim_shell.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class NullConsole : public c812::Console {
  public:
    bool get_attributes(termios&) override { return false; }
    bool set_attributes(const termios&) override { return false; }
    std::size_t read_line(char*, std::size_t) override { return 0; }
    std::size_t read_block(void*, std::size_t) override { return 0; }
    void write_out(std::string_view) override {}
    void write_err(std::string_view) override {}
};

// One simulated board with the program wired to it, in a scratch directory
// holding the mode table.
struct Bench {
    c812::sim::ManualClock clock;
    NullConsole console;
    std::unique_ptr<c812::sim::Board> board;
    std::unique_ptr<c812::sim::SimShell> shell;

    Bench() {
        static const std::filesystem::path dir = [] {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "c812-bench-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr)
                std::abort();
            std::filesystem::copy_file(C812_MODE_TABLE,
                                       std::filesystem::path(pattern) / "ORVANTA_SigModeTBL.csv");
            return std::filesystem::path(pattern);
        }();
        std::filesystem::current_path(dir);
        c812::g = c812::Globals{};
        board = std::make_unique<c812::sim::Board>(c812::sim::default_board_config(), clock);
        shell = std::make_unique<c812::sim::SimShell>(dir.string(), dir.string());
        board->set_shell(*shell, dir);
        c812::g.os.devices = board.get();
        c812::g.os.console = &console;
        c812::g.os.clock = &clock;
        c812::g.os.shell = shell.get();
        c812::g.os.home = dir.string();
    }
};

void BM_RegisterReadSameBank(benchmark::State& state) {
    Bench bench;
    c812::C81x_VIOC_Init();
    c812::Set_C81x_Bank_Backup(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(c812::read_C812(0x177C04, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterReadSameBank);

void BM_RegisterWriteAlternatingBanks(benchmark::State& state) {
    Bench bench;
    c812::C81x_VIOC_Init();
    c812::Set_C81x_Bank_Backup(0);
    int channel = 0;
    for (auto _ : state) {
        c812::write_C812(0x070901, 0x18, channel);
        channel ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterWriteAlternatingBanks);

// Start-up to the first acknowledgement and the loop's first pass, which
// identifies both inputs.
void BM_StartUpWithWaitsSkipped(benchmark::State& state) {
    std::size_t requests = 0;
    std::int64_t program_time_us = 0;
    for (auto _ : state) {
        Bench bench;
        c812::System_Init();
        int last_id[2] = {-1, -1};
        c812::main_loop_pass(last_id);
        requests = bench.board->requests().size();
        program_time_us = bench.clock.now_us();
    }
    state.counters["chip_requests"] = static_cast<double>(requests);
    state.counters["program_time_ms"] = static_cast<double>(program_time_us) / 1000.0;
}
BENCHMARK(BM_StartUpWithWaitsSkipped)->Unit(benchmark::kMillisecond);

} // namespace
