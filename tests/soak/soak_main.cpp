// Soak: the whole program on the simulated board answers a long stream of
// random but valid host frames while its inputs change on the timeline.
// Checks that every query gets exactly one data reply and that memory stays
// flat; prints the figures.
//
//   c812_soak [FRAMES] [SEED]        (defaults 200000 and 1)
//
// Exit status 1 when a query went unanswered or memory grew.
#include "app/main_loop.h"
#include "memory_figures.h"
#include "support/host_frames.h"
#include "support/sim_bench.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace c812::test {
namespace {

// A host sends a frame every 10 ms or so; the program's clock moves on by
// that much between lines, so the two-second timer ticks as on the board.
constexpr std::int64_t kFrameIntervalUs = 10'000;
// One input change on the timeline every 20 s of program time.
constexpr std::int64_t kInputChangeUs = 20'000'000;
constexpr long kWarmUpFrames = 1000;
// Live heap growth allowed between the end of the warm-up and the end.
constexpr std::size_t kHeapSlackBytes = 64 * 1024;

struct Command {
    int group;
    int function;
    int b4_limit; // b4 drawn from 0 .. b4_limit
    bool query;
};

// Commands the board carries, with argument ranges a host would send.
constexpr Command kCommands[] = {
    {0x69, 0x23, 0, true},
    {0x69, 1, 0x17, true},
    {0x69, 53, 0, true},
    {0x6B, 1, 0, true},
    {0x6B, 3, 0, true},
    {0x6B, 5, 0, true},
    {0x6B, 9, 0, true},
    {0x6B, 4, 1, false},
    {0x6B, 8, 1, false},
    {0x6C, 1, 3, true},
    {0x6C, 3, 0, true},
    {0x6C, 6, 3, false},
    {0x6D, 2, 3, false},
    {0x6E, 1, 3, true},
    {0x6E, 3, 3, true},
    {0x73, 1, 0, true},
    {0x73, 15, 0, true},
    {0x73, 42, 0, true},
    {0x73, 44, 1, false},
    {0x74, 1, 0, true},
    {0x74, 11, 77, true},
    {0x74, 23, 77, true},
    {0x74, 45, 77, true},
    {0x76, 7, 0, true},
    {0x76, 35, 0, true},
    {0x77, 1, 0, true},
    {0x78, 5, 12, true},
    {0x7A, 1, 0, true},
    {0x80, 5, 0, true},
    {0x80, 7, 0, true},
    {0x80, 9, 0, true},
    {0x80, 11, 2, true},
    {0x80, 41, 0, true},
    // Settings that rebuild a channel or the output.
    {0x6B, 0, 19, false},
    {0x74, 0, 77, false},
    {0x77, 0, 2, false},
    {0x7A, 0, 1, false},
    {0x80, 6, 0, false},
    {0x80, 40, 2, false},
    {0x80, 42, 2, false},
};

// The host line: hands the program one random frame a read, checks the
// answer to the previous one, and ends the run with "quit".
class SoakConsole : public StringConsole {
  public:
    SoakConsole(SimBench& bench, long frames, unsigned seed)
        : bench_(bench), frames_(frames), random_(seed) {}

    std::size_t read_line(char* buffer, std::size_t capacity) override {
        check_answer();
        if (sent_ == kWarmUpFrames)
            sample(start_);
        if (sent_ > frames_)
            return 0;
        std::string line = sent_ == frames_ ? std::string("quit\n") : next_frame();
        ++sent_;
        bench_.clock.advance(kFrameIntervalUs);
        std::size_t n = std::min(line.size(), capacity - 1);
        std::memcpy(buffer, line.data(), n);
        buffer[n] = '\0';
        return n;
    }

    struct Sample {
        std::size_t resident = 0;
        std::size_t heap = 0;
    };

    Sample start_;
    long queries = 0;
    long unanswered = 0;
    long sent_ = 0;

  private:
    std::string next_frame() {
        const Command& c = kCommands[pick(std::size(kCommands) - 1)];
        expecting_ = c.query;
        queries += c.query ? 1 : 0;
        int b4 = pick(c.b4_limit);
        // The output timing has no field 4.
        if (c.group == 0x78 && b4 == 4)
            b4 = 5;
        // A layout comes as b4 = 2 with its code in b5.
        if (c.group == 0x6B && c.function == 0)
            return frame(0x6B, 0, 2, b4, 0);
        // Window sizes and starts a host would ask for.
        int value =
            c.group == 0x6C || c.group == 0x6D ? (b4 < 2 ? 64 + pick(1856) : pick(200)) : pick(255);
        int b5 = value & 0xFF, b6 = (value >> 8) & 0xFF;
        if (c.group == 0x69 && c.function == 1)
            b5 = pick(0x7F);
        return frame(c.group, c.function, b4, b5, b6);
    }

    int pick(std::size_t limit) {
        return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, limit)(random_));
    }

    // Exactly one data reply for a query; the output is dropped as it is
    // checked, so the console holds nothing between frames.
    void check_answer() {
        std::string text = take_out();
        if (expecting_) {
            int replies = 0;
            for (auto at = text.find(":FRVC06"); at != std::string::npos;
                 at = text.find(":FRVC06", at + 1))
                ++replies;
            if (replies != 1)
                ++unanswered;
        }
        expecting_ = false;
        err.clear();
    }

    void sample(Sample& s) {
        s.resident = resident_bytes();
        s.heap = heap_bytes();
    }

    SimBench& bench_;
    long frames_;
    std::mt19937 random_;
    bool expecting_ = false;
};

// Inputs change every 20 s of program time: port 0 through the built-in
// timings, port 1 between a signal and none.
sim::BoardConfig soak_board(long frames) {
    sim::BoardConfig config = sim::default_board_config();
    const std::vector<std::string> names = sim::builtin_timing_names();
    const std::int64_t end_us = frames * kFrameIntervalUs * 2;
    std::size_t k = 0;
    for (std::int64_t t = kInputChangeUs; t < end_us; t += kInputChangeUs, ++k) {
        config.events.push_back({t, 0, sim::Signal{sim::builtin_timing(names[k % names.size()])}});
        config.events.push_back(
            {t, 1, k % 2 == 0 ? sim::Signal{} : sim::Signal{sim::builtin_timing("1280x720p60")}});
    }
    return config;
}

} // namespace
} // namespace c812::test

int main(int argc, char** argv) {
    using namespace c812::test;
    long frames = argc > 1 ? std::atol(argv[1]) : 200000;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
    if (frames <= kWarmUpFrames) {
        std::fprintf(stderr, "usage: %s [FRAMES > %ld] [SEED]\n", argv[0], kWarmUpFrames);
        return 2;
    }
    SimBench bench(SimBench::Trace::off);
    bench.reset(soak_board(frames));
    SoakConsole console(bench, frames, seed);
    c812::g.os.console = &console;
    c812::main_program();

    const std::size_t end_resident = resident_bytes();
    const std::size_t end_heap = heap_bytes();
    const auto& start = console.start_;
    const auto& events = bench.board->config().events;
    const auto changes = std::count_if(events.begin(), events.end(), [&](const auto& e) {
        return e.at_us <= bench.clock.now_us();
    });
    std::printf("frames %ld, queries %ld, unanswered %ld, program time %.1f s, input changes %ld\n",
                console.sent_ - 1, console.queries, console.unanswered,
                static_cast<double>(bench.clock.now_us()) / 1e6, static_cast<long>(changes));
    std::printf("resident memory after %ld frames %zu KiB, at the end %zu KiB\n", kWarmUpFrames,
                start.resident / 1024, end_resident / 1024);
    std::printf("live heap after %ld frames %zu KiB, at the end %zu KiB\n", kWarmUpFrames,
                start.heap / 1024, end_heap / 1024);
    bool flat = end_heap <= start.heap + kHeapSlackBytes;
    if (!flat)
        std::printf("live heap grew by %zu bytes\n", end_heap - start.heap);
    return console.unanswered == 0 && console.sent_ == frames + 1 && flat ? 0 : 1;
}
