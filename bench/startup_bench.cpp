// Register access path and start-up on the simulated board, with every wait
// skipped (manual clock) and no trace.
#include "app/main_loop.h"
#include "app/startup.h"
#include "bench_board.h"
#include "core/chip_access.h"
#include "core/globals.h"

#include <benchmark/benchmark.h>

namespace {

using c812::bench::BenchBoard;

void BM_RegisterReadSameBank(benchmark::State& state) {
    BenchBoard bench;
    c812::C81x_VIOC_Init();
    c812::Set_C81x_Bank_Backup(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(c812::read_C812(0x177C04, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterReadSameBank);

void BM_RegisterWriteAlternatingBanks(benchmark::State& state) {
    BenchBoard bench;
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

// Start-up to the first acknowledgement (both channels identified and built)
// and the loop's first pass, whose timer tick checks both inputs again.
void BM_StartUpWithWaitsSkipped(benchmark::State& state) {
    std::size_t requests = 0;
    std::int64_t program_time_us = 0;
    for (auto _ : state) {
        BenchBoard bench;
        c812::System_Init();
        c812::set_up_both_channels();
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
