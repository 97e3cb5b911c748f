// A layout switch to picture in picture and an output format change, as the
// host commands run them after a start-up. Simulated board, waits skipped
// (their program time counted), no trace.
#include "bench_board.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "control/output_format.h"
#include "control/window_layout.h"

#include <benchmark/benchmark.h>

namespace {

using c812::g;

void start_up() {
    c812::System_Init();
    c812::set_up_both_channels();
}

// Runs op once per iteration after prepare (not measured); reports the
// chip requests and the program time of op.
template <typename Prepare, typename Op>
void measure(benchmark::State& state, c812::bench::BenchBoard& bench, Prepare prepare, Op op) {
    std::size_t requests = 0;
    std::int64_t program_us = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        bench.board->clear_requests();
        std::int64_t before = bench.clock.now_us();
        state.ResumeTiming();
        op();
        requests = bench.board->requests().size();
        program_us = bench.clock.now_us() - before;
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["program_time_us"] = static_cast<double>(program_us);
}

// From the single window (code 0) to picture in picture (20) or its
// minimum-delay form (25).
void BM_LayoutSwitch(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_up();
    const int code = static_cast<int>(state.range(0));
    measure(
        state, bench, [] { c812::Set_Output_Mode(0); }, [code] { c812::Set_Output_Mode(code); });
}
BENCHMARK(BM_LayoutSwitch)->Arg(20)->Arg(25)->ArgName("code")->Unit(benchmark::kMicrosecond);

// Output 1 between two mode table rows: state.range(0) is the row applied,
// the other row is applied before each iteration.
void BM_OutputFormatChange(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_up();
    const int row = static_cast<int>(state.range(0));
    const int other = row == 11 ? 12 : 11; // 1080p60 and 1080p50
    measure(
        state, bench, [other] { c812::Set_Output_Format(0, other); },
        [row] { c812::Set_Output_Format(0, row); });
}
BENCHMARK(BM_OutputFormatChange)->Arg(11)->Arg(63)->ArgName("row")->Unit(benchmark::kMicrosecond);

// Output 2 in dual-output mode (layout 23) to 1280x720p50 (row 6).
void BM_Output2FormatChange(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_up();
    c812::Set_Output_Mode(23);
    measure(
        state, bench, [] { c812::Set_Output_Format(1, 11); },
        [] { c812::Set_Output_Format(1, 6); });
}
BENCHMARK(BM_Output2FormatChange)->Unit(benchmark::kMicrosecond);

} // namespace
