// The simulated board's test picture over a full-HD frame, label, ramp and
// bars alike: through test_pixel, as the frame capture reads it (each pixel
// checks that the picture laid out last is still the one asked for), and
// through a picture laid out once.
#include "sim/test_picture.h"

#include <benchmark/benchmark.h>

namespace {

const c812::sim::VideoTiming kTiming = *c812::sim::builtin_timing("1920x1080p60");

template <typename PixelOf> void whole_frame(benchmark::State& state, PixelOf pixel_of) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (int y = 0; y < kTiming.height; ++y)
            for (int x = 0; x < kTiming.width; ++x)
                sum += pixel_of(x, y).red;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTiming.width * kTiming.height);
}

void BM_TestPixelFrame(benchmark::State& state) {
    whole_frame(state, [](int x, int y) { return c812::sim::test_pixel(kTiming, 0, x, y); });
}
BENCHMARK(BM_TestPixelFrame)->Unit(benchmark::kMillisecond);

void BM_TestPictureFrame(benchmark::State& state) {
    const c812::sim::TestPicture picture(kTiming, 0);
    whole_frame(state, [&picture](int x, int y) { return picture.at(x, y); });
}
BENCHMARK(BM_TestPictureFrame)->Unit(benchmark::kMillisecond);

} // namespace
