// The time a snapshot of the outputs takes: composing each output from the
// chip's registers and memory (frame buffers, colour stage, mixer, OSD) and
// writing the PNG files, as the console line "snapshot" does. Simulated
// board after start-up, waits skipped, no trace.
#include "bench_board.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "control/picture_adjust.h"
#include "control/window_layout.h"
#include "osd/histogram.h"
#include "sim/output_composer.h"
#include "sim/snapshot_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// state.range(0): 1 = output 1 alone (picture in picture with the histogram
// of channel 0), 2 = both outputs (dual output). state.range(1): 0 = compose
// only, 1 = compose and write the files. state.range(2): 1 = channel 0 turned
// by 90 degrees (the frames are turned again for each snapshot: the bars
// drawn since have changed the memory).
void BM_Snapshot(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    c812::System_Init();
    c812::set_up_both_channels();
    const int outputs = static_cast<int>(state.range(0));
    if (outputs == 2)
        c812::Set_Output_Mode(23);
    c812::Set_Histogram(1);
    if (state.range(2) == 1)
        c812::Set_90Degree_Flip(0, 1);
    c812::osd_func249d(0);
    c812::sim::ChipModel& chip = bench.board->chip();
    const std::string path = (std::filesystem::current_path() / "bench-snapshot.png").string();
    std::vector<c812::SnapshotFile> written;
    std::string error;
    for (auto _ : state) {
        // The bars are redrawn on every pass of the running program, so the
        // memory has changed when a snapshot is taken.
        c812::osd_func249d(0);
        if (state.range(1) == 1) {
            if (!c812::sim::SnapshotWriter(chip).take(path, written, error))
                state.SkipWithError(error.c_str());
            continue;
        }
        c812::sim::OutputComposer composer(chip);
        for (int output = 0; output < outputs; ++output) {
            const c812::sim::Image image = composer.compose(output);
            benchmark::DoNotOptimize(image.rgb.data());
        }
    }
    if (state.range(1) == 1 &&
        (written.size() != static_cast<std::size_t>(outputs) ||
         std::any_of(written.begin(), written.end(),
                     [](const c812::SnapshotFile& f) { return !f.error.empty(); })))
        state.SkipWithError("not every output was written");
}
BENCHMARK(BM_Snapshot)
    ->ArgsProduct({{1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"outputs", "png", "turned"})
    ->Unit(benchmark::kMillisecond);

} // namespace
