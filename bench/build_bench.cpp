// One channel build in each display mode after a start-up, and how the
// display-start ramps grow with the distance a window moves. Simulated board,
// waits skipped, no trace.
#include "bench_board.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "pipeline/picture_builder.h"
#include "pipeline/window_geometry.h"

#include <benchmark/benchmark.h>

namespace {

using c812::g;

void start_up() {
    c812::System_Init();
    c812::set_up_both_channels();
}

void set_layout(int mode) {
    g.PM_DISPLAY_MODE = mode;
    c812::calc_input_window_init(0);
    c812::calc_display_window_init(0);
    c812::calc_input_window_init(1);
    if (mode == 5)
        c812::calc_display_window_p2();
    else
        c812::calc_display_window_init(1);
}

// state.range(0): display mode; state.range(1): channel built.
void BM_ChannelBuild(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_up();
    set_layout(static_cast<int>(state.range(0)));
    int channel = static_cast<int>(state.range(1));
    c812::build_picture(channel); // settle the ramps on the new windows
    std::size_t requests = 0;
    std::int64_t program_us = 0;
    for (auto _ : state) {
        bench.board->clear_requests();
        std::int64_t before = bench.clock.now_us();
        c812::build_picture(channel);
        requests = bench.board->requests().size();
        program_us = bench.clock.now_us() - before;
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["program_time_us"] = static_cast<double>(program_us);
}
BENCHMARK(BM_ChannelBuild)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"mode", "channel"})
    ->Unit(benchmark::kMicrosecond);

// Channel 1's window moves by state.range(0) pixels and lines, then back.
void BM_WindowMove(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    start_up();
    int distance = static_cast<int>(state.range(0));
    int home_h = g.PM_OWIN_HST[1];
    int home_v = g.PM_OWIN_VST[1];
    std::size_t requests = 0;
    bool away = false;
    for (auto _ : state) {
        away = !away;
        g.PM_OWIN_HST[1] = home_h - (away ? distance : 0);
        g.PM_OWIN_VST[1] = home_v - (away ? distance : 0);
        bench.board->clear_requests();
        c812::build_picture(1);
        requests = bench.board->requests().size();
    }
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_WindowMove)
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace
