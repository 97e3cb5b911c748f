// A full-HD logo capture of channel 0 (1920x1080p60 on port 0) into the logo
// file and its load back into chip memory, through the memory port one byte
// a request, and what a new frame costs a one-line read. Simulated board,
// waits skipped, no trace.
#include "bench_board.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "control/logo_operations.h"
#include "logo/bmp.h"
#include "sim/timings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using c812::g;

// Counts the requests on their way to the board.
class CountingDevices : public c812::Devices {
  public:
    explicit CountingDevices(c812::Devices& devices) : devices_(devices) {}
    int open(const char* path, int flags) override { return devices_.open(path, flags); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        ++requests;
        return devices_.ioctl(fd, request, arg);
    }
    int close(int fd) override { return devices_.close(fd); }
    std::int64_t requests = 0;

  private:
    c812::Devices& devices_;
};

struct LogoBench {
    LogoBench() : devices(*bench.board) {
        g.os.devices = &devices;
        c812::System_Init();
        c812::set_up_both_channels();
    }
    // Runs op, keeping its requests and program time for the report.
    template <typename Op> void measure(Op op) {
        const std::int64_t before = devices.requests;
        const std::int64_t start = bench.clock.now_us();
        op();
        requests = devices.requests - before;
        program_us = bench.clock.now_us() - start;
    }
    void report(benchmark::State& state) const {
        state.counters["requests"] = static_cast<double>(requests);
        state.counters["program_time_us"] = static_cast<double>(program_us);
    }

    c812::bench::BenchBoard bench{false};
    CountingDevices devices;
    std::int64_t requests = 0;
    std::int64_t program_us = 0;
};

void BM_LogoCapture(benchmark::State& state) {
    LogoBench b;
    for (auto _ : state) {
        b.measure([&] {
            if (c812::Set_Capture_LOGO(0, 1) != 1)
                state.SkipWithError("capture failed");
        });
    }
    b.report(state);
}
BENCHMARK(BM_LogoCapture)->Unit(benchmark::kMillisecond);

void BM_LogoLoad(benchmark::State& state) {
    LogoBench b;
    c812::Set_Capture_LOGO(0, 1);
    for (auto _ : state) {
        b.measure([&] {
            c812::Set_Logo_Address(c812::kLogoAddress);
            if (c812::Set_Display_LOGO(0, 1, 1) != 1)
                state.SkipWithError("load failed");
        });
    }
    b.report(state);
}
BENCHMARK(BM_LogoLoad)->Unit(benchmark::kMillisecond);

// One line of channel 0's frame read through the memory port after each
// change of what the channel captures (the input switches between two
// full-HD rates): what a new frame costs the simulated frame memory.
void BM_LogoLineAfterCaptureChange(benchmark::State& state) {
    LogoBench b;
    c812::SetLogoLayer(0);
    const c812::sim::Signal rates[] = {c812::sim::builtin_timing("1920x1080p60"),
                                       c812::sim::builtin_timing("1920x1080p59.94")};
    std::vector<std::uint8_t> line(1920 * 3);
    std::size_t n = 0;
    for (auto _ : state) {
        b.bench.board->set_input(0, rates[++n % 2]);
        b.measure([&] {
            if (!c812::readLogoLine(0, line.data(), 1920))
                state.SkipWithError("memory port not ready");
        });
    }
    b.report(state);
}
BENCHMARK(BM_LogoLineAfterCaptureChange)->Unit(benchmark::kMicrosecond);

} // namespace
