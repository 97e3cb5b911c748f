// One host setting end to end after a start-up: the frame read from the host
// line, dispatched, the channel programmed, the follow-up sent. Picture
// settings, alpha and colour key; simulated board, waits skipped, no trace.
#include "bench_board.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "hostlink/framing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using c812::g;

// Hands the program one host line at a time and keeps what it answers.
class HostLine : public c812::bench::NullConsole {
  public:
    std::string pending;
    std::string answered;

    std::size_t read_line(char* buffer, std::size_t capacity) override {
        std::size_t n = std::min(pending.size(), capacity - 1);
        std::memcpy(buffer, pending.data(), n);
        buffer[n] = '\0';
        pending.clear();
        return n;
    }
    void write_out(std::string_view text) override { answered += text; }
};

struct Command {
    const char* name;
    const char* line;
};

// Channel 1 selected; values that differ from the defaults.
const Command kCommands[] = {
    {"hue -1", ":TOVC020000008006FFFF0000\n"},
    {"contrast R 150", ":TOVC02000000802A00960000\n"},
    {"stored contrast applied", ":TOVC02000000802A06000000\n"},
    {"horizontal sharpness 5", ":TOVC02000000800E05000000\n"},
    {"temporal noise reduction 2", ":TOVC02000000801802000000\n"},
    {"mirror", ":TOVC02000000802201000000\n"},
    {"24sF mode", ":TOVC020000007A1001000000\n"},
    {"no-signal background", ":TOVC02000000802401000000\n"},
    {"automatic re-adjustment", ":TOVC02000000801200000000\n"},
    {"full-area alpha", ":TOVC02000000760620400000\n"},
    {"colour key on", ":TOVC02000000762200010100\n"},
    {"cross-fade 1 s to 64", ":TOVC0200000076120040FF00\n"},
};

void BM_HostSetting(benchmark::State& state) {
    c812::bench::BenchBoard bench;
    HostLine host;
    g.os.console = &host;
    c812::System_Init();
    c812::set_up_both_channels();
    g.PM_CHANNEL = 1;
    g.PM_FADE_IN_FADE_OUT_TIME = 10;
    const Command& command = kCommands[state.range(0)];
    std::size_t requests = 0;
    std::int64_t program_us = 0;
    for (auto _ : state) {
        g.PM_ALPHA[0] = 64; // the cross-fade starts from channel 0 shown
        g.PM_ALPHA[1] = 0;
        host.pending = command.line;
        bench.board->clear_requests();
        std::int64_t before = bench.clock.now_us();
        c812::Communicate_Device_RW();
        requests = bench.board->requests().size();
        program_us = bench.clock.now_us() - before;
    }
    state.SetLabel(command.name);
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["program_time_us"] = static_cast<double>(program_us);
}
BENCHMARK(BM_HostSetting)
    ->DenseRange(0, static_cast<int>(std::size(kCommands)) - 1)
    ->Unit(benchmark::kMicrosecond);

} // namespace
