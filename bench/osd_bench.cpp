// The histogram's cost on the chip and on the loop. Simulated board, waits
// skipped, no trace.
#include "bench_board.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "osd/histogram.h"

#include <benchmark/benchmark.h>

namespace {

using c812::g;
using Kind = c812::sim::ChipRequest::Kind;

void start_with_histogram() {
    c812::System_Init();
    c812::set_up_both_channels();
    c812::Set_Histogram(1);
}

// One update of channel 0's bars: state.range(0) 0 = bars as last drawn
// (steady picture), 1 = after a reset (every row cleared up to 255).
void BM_HistogramUpdate(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_with_histogram();
    c812::osd_func249d(0);
    std::size_t requests = 0, fills = 0, scale_writes = 0, bin_reads = 0;
    std::int64_t program_us = 0;
    for (auto _ : state) {
        if (state.range(0) == 1)
            c812::reset_pm_HIST_Buf();
        bench.board->clear_requests();
        const int fills_before = bench.board->chip().osd().fills();
        const std::int64_t before = bench.clock.now_us();
        c812::osd_func249d(0);
        program_us = bench.clock.now_us() - before;
        requests = bench.board->requests().size();
        fills = static_cast<std::size_t>(bench.board->chip().osd().fills() - fills_before);
        scale_writes = bin_reads = 0;
        for (const c812::sim::ChipRequest& r : bench.board->requests()) {
            scale_writes += r.kind == Kind::write && r.bank == 0x05 && r.reg == 0x47;
            bin_reads += r.kind == Kind::read && r.bank == 0x1B;
        }
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["fills"] = static_cast<double>(fills);
    state.counters["scale_writes"] = static_cast<double>(scale_writes);
    state.counters["bin_reads"] = static_cast<double>(bin_reads);
    state.counters["program_time_us"] = static_cast<double>(program_us);
}
BENCHMARK(BM_HistogramUpdate)->Arg(0)->Arg(1)->ArgName("reset")->Unit(benchmark::kMicrosecond);

// A main-loop pass with nothing to do but the histogram: state.range(0) 0 =
// histogram off, 1 = on.
void BM_MainLoopPass(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_with_histogram();
    if (state.range(0) == 0)
        c812::Set_Histogram(0);
    int last_id[2] = {g.PM_SIGMODE[0], g.PM_SIGMODE[1]};
    g.Time_Up = 0;
    c812::main_loop_pass(last_id);
    std::size_t requests = 0;
    std::int64_t program_us = 0;
    for (auto _ : state) {
        g.Time_Up = 0;
        bench.board->clear_requests();
        const std::int64_t before = bench.clock.now_us();
        c812::main_loop_pass(last_id);
        program_us = bench.clock.now_us() - before;
        requests = bench.board->requests().size();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["program_time_us"] = static_cast<double>(program_us);
}
BENCHMARK(BM_MainLoopPass)->Arg(0)->Arg(1)->ArgName("histogram")->Unit(benchmark::kMicrosecond);

} // namespace
