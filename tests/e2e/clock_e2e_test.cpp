// Program time as the built program keeps it: with --fast-clock a whole
// session gives the same run every time, down to every request, and frame
// waits end at the frame; without it the clock and the timer are real.
#include "e2e/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

// The file's text with the run's scratch directory, which the shell lines
// name, written as DIR.
std::string contents(const std::filesystem::path& path, const std::string& dir) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
        text.replace(at, dir.size(), "DIR");
    return text;
}

constexpr const char* kResetEnd = "W 00 07 1 00000000";
constexpr const char* kMasterClockMode = "W 00 04 2 00008000";

// The program time of the first wait after the line `after`, -1 if none.
long first_wait_after(const std::vector<std::string>& trace, const std::string& after) {
    auto at = std::find(trace.begin(), trace.end(), after);
    at = std::find_if(at, trace.end(), [](const std::string& l) { return l.starts_with("T "); });
    return at == trace.end() ? -1 : std::stol(at->substr(2));
}

std::size_t count_lines(const std::vector<std::string>& trace, const std::string& line) {
    return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), line));
}

// Memory colours, a layout change and the histogram, then program time with
// the timer running while port 1 changes on the timeline.
std::vector<std::string> busy_session() {
    return joined({{frame(0x95, 26, 1),       // histogram of channel 0 on
                    frame(0x80, 10, 0, 128),  // memory colour: blue 128, a row a pass
                    frame(0x6B, 0, 2, 23),    // dual output
                    frame(0x74, 0, 12),       // output 1 to 1920x1080p50
                    frame(0x80, 10, 2, 200)}, // memory colour: skin 200
                   program_time_lines(1'600'000),
                   {frame(0x6B, 8, 1), frame(0x73, 1), "quit"}});
}

struct RunResult {
    std::string output;
    std::string trace;
};

RunResult run_whole(const std::string& board_file, const std::vector<std::string>& session) {
    ProgramRunner p({"--sim=" + board_file, "--fast-clock", "--trace=trace.txt", "--trace-waits"},
                    WholeSession{session});
    EXPECT_EQ(p.wait_exit(kLongestWait), 1) << p.output();
    return {p.output(), contents(p.dir() / "trace.txt", p.dir().string())};
}

TEST(FastClock, AWholeSessionGivesTheSameRunEveryTime) {
    TempFile board("at 7 input.1 = 1280x720p50\n");
    const RunResult first = run_whole(board.path().string(), busy_session());
    const RunResult second = run_whole(board.path().string(), busy_session());
    ASSERT_FALSE(first.trace.empty());
    EXPECT_TRUE(first.output == second.output) << "the outputs differ";
    EXPECT_TRUE(first.trace == second.trace) << "the traces differ";

    // Timer ticks fell among the dumps: input checks measured the rates
    // between them, and port 1's new signal was identified.
    const std::size_t first_dump = first.trace.find("R 17 00 1 ");
    const std::size_t last_dump = first.trace.rfind("R 17 7F 1 ");
    ASSERT_NE(first_dump, std::string::npos);
    EXPECT_NE(first.trace.substr(first_dump, last_dump - first_dump).find(kMasterClockMode),
              std::string::npos)
        << "no input check among the dumps";
    EXPECT_NE(first.output.find(word_reply(mode_row("1280x720p50")) + "\n"), std::string::npos)
        << first.output.substr(first.output.size() - 200);
}

// Each wait lasts exactly the time asked; polls cost their requests and
// sleeps, so no frame wait of a steady output ends on its 150 polls, at 60 Hz
// (start-up, the layout change) or at 50 Hz.
TEST(FastClock, WaitsTakeTheirTimeAndFrameWaitsEndAtTheFrame) {
    TempFile board("");
    ProgramRunner p(
        {"--sim=" + board.path().string(), "--fast-clock", "--trace=trace.txt", "--trace-waits"},
        WholeSession{
            {frame(0x6B, 0, 2, 23), frame(0x74, 0, 12), frame(0x69, 35), frame(0x69, 35), "quit"}});
    ASSERT_EQ(p.wait_exit(kLongestWait), 1) << p.output();
    const std::vector<std::string> trace = lines_of(p.dir() / "trace.txt");
    EXPECT_EQ(first_wait_after(trace, kResetEnd), 500000);

    int waits = 0;
    for (auto at = trace.begin(); at != trace.end(); ++at) {
        if (*at != "W 17 74 4 000000F4")
            continue;
        ++waits;
        int polls = 0;
        bool seen = false;
        for (auto next = at + 1; next != trace.end() && !seen; ++next) {
            if (next->starts_with("R 17 7C 4 ")) {
                ++polls;
                seen = (std::stoul(next->substr(10), nullptr, 16) & 0x04) != 0;
            } else if (!next->starts_with("T ")) {
                break;
            }
        }
        EXPECT_TRUE(seen) << "frame wait " << waits << " ended after " << polls << " polls";
    }
    EXPECT_GT(waits, 50);
}

// The real clock: waits really sleep, at least the time asked, and the timer
// is a real one: with nothing from the host the idle loop still checks the
// inputs when it ticks.
TEST(RealClock, WaitsSleepAndTheTimerTicksByItself) {
    ProgramRunner p({"--sim", "--trace=trace.txt", "--trace-waits"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n", kLongestWait)) << p.output();
    // Answered after the first pass, whose input checks start-up asked for.
    ASSERT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    const std::filesystem::path trace_file = p.dir() / "trace.txt";
    const std::size_t checks = count_lines(lines_of(trace_file), kMasterClockMode);
    bool ticked = false;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (!ticked && std::chrono::steady_clock::now() < deadline) {
        p.wait_for("never printed", std::chrono::milliseconds(200));
        ticked = count_lines(lines_of(trace_file), kMasterClockMode) > checks;
    }
    EXPECT_TRUE(ticked) << "no input check after start-up";
    p.send("quit");
    ASSERT_EQ(p.wait_exit(), 1);
    EXPECT_GE(first_wait_after(lines_of(trace_file), kResetEnd), 500000);
}

} // namespace
} // namespace c812::e2e
