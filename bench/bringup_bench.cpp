// Register requests and run time of the chip bring-up and the gamma table
// loads on the simulated board, waits skipped (manual clock), no trace. The
// counters compare the bank selections made with the bank cache against one
// selection before every access.
#include "app/startup.h"
#include "bench_board.h"
#include "color/gamma.h"
#include "core/chip_access.h"
#include "core/globals.h"
#include "core/system_param.h"
#include "devices/clock_synthesizer.h"
#include "pipeline/chip_bringup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using c812::sim::ChipRequest;

// A board as start-up leaves it just before the bring-up: host GPIO module
// loaded, chip and GPIO driver open, bank cache set, memory map written.
struct BringUpBench : c812::bench::BenchBoard {
    BringUpBench() {
        shell->run("mknod " + c812::g.os.home_path("C81X_GPIO_Driver") + " c 219 0");
        shell->run("insmod ./C81X_GPIO_Driver.ko");
        c812::C81x_VIOC_Init();
        c812::Set_C81x_Bank_Backup(0);
        c812::Set_C812A_System_Param();
        board->clear_requests();
    }
};

struct Tally {
    double accesses = 0;
    double selections = 0;
    double program_time_us = 0;
};

Tally tally(BringUpBench& bench) {
    Tally t;
    for (const ChipRequest& r : bench.board->requests())
        (r.kind == ChipRequest::Kind::select ? t.selections : t.accesses) += 1;
    t.program_time_us = static_cast<double>(bench.clock.now_us());
    return t;
}

template <typename Phase> void BM_BringUpPhase(benchmark::State& state, Phase phase) {
    Tally t;
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<BringUpBench>();
        state.ResumeTiming();
        phase();
        state.PauseTiming();
        t = tally(*bench);
        bench.reset();
        state.ResumeTiming();
    }
    state.counters["accesses"] = t.accesses;
    state.counters["selections"] = t.selections;
    state.counters["requests"] = t.accesses + t.selections;
    // One selection before every access would double the accesses' cost.
    state.counters["requests_uncached"] = 2 * t.accesses;
    state.counters["program_time_ms"] = t.program_time_us / 1000.0;
}

void board_devices() {
    c812::cvr_hwinit3();
    c812::SetClockICS307M(0, 27000000);
    c812::SetClockICS307M(1, 27000000);
    c812::SetClockICS307M(2, 48000000);
}

void gamma_loads() {
    c812::set_gamma1_tbl7(0);
    c812::set_gamma1_tbl7(1);
    c812::set_gamma2_tbl7(0);
    c812::set_gamma2_tbl7(1);
}

void whole_bring_up() {
    board_devices();
    c812::set_fix_reg();
    c812::set_ddr3if();
    gamma_loads();
    c812::set_frontend();
}

BENCHMARK_CAPTURE(BM_BringUpPhase, cvr_hwinit3, c812::cvr_hwinit3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BringUpPhase, pins_and_synthesizers, board_devices)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BringUpPhase, set_fix_reg, c812::set_fix_reg)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BringUpPhase, set_ddr3if, c812::set_ddr3if)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BringUpPhase, gamma_loads, gamma_loads)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BringUpPhase, whole_bring_up, whole_bring_up)->Unit(benchmark::kMicrosecond);

} // namespace
