// Picture builds as the host sees them: windows after start-up and the
// register groups of every build in the trace.
#include "e2e/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

TEST(Picture, StartUpBuildsBothChannelsInPictureInPicture) {
    ProgramRunner p({"--sim", "--fast-clock", "--trace=trace.txt"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    EXPECT_EQ(p.query(frame(0x6B, 1)), ":FRVC0601010000"); // display mode 1
    p.send(frame(0x6B, 8, 1));
    // Expected values for b4 0 to 3. Each reply repeats b4 and then gives the value low byte
    // first, so 640 (0x0280) at b4 0 must read ":FRVC0601008002".
    const int window[4] = {640, 360, 1280, 720};
    for (int b4 = 0; b4 < 4; ++b4)
        EXPECT_EQ(p.query(frame(0x6C, 1, b4)), indexed_reply(b4, window[b4])) << "b4 " << b4;
    p.send("quit");
    ASSERT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(count_bracketed_builds(lines_of(p.dir() / "trace.txt")), 2);
}

TEST(Picture, ReplacingPort0sSignalRebuildsChannel0Once) {
    TempFile board("at 8 input.0 = 1280x720p50\n");
    // Start-up (about 5.7 s of program time) and these lines pass the event
    // and the ticks after it.
    ProgramRunner p(
        {"--sim=" + board.path().string(), "--fast-clock", "--trace=trace.txt"},
        WholeSession{joined({program_time_lines(5'100'000), {frame(0x73, 1), "quit"}})});
    ASSERT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.output().find(word_reply(mode_row("1280x720p50")) + "\n"), std::string::npos);
    const std::vector<std::string> trace = lines_of(p.dir() / "trace.txt");
    EXPECT_EQ(count_bracketed_builds(trace), 3);
    // After the rebuild, input checks of both channels (five rate samples
    // each, in master-clock mode) on two more timer ticks found nothing new.
    auto rebuilt = std::find(trace.rbegin(), trace.rend(), "W 00 04 2 00001D49");
    EXPECT_GE(std::count(trace.rbegin(), rebuilt, "W 00 04 2 00008000"), 20);
}

} // namespace
} // namespace c812::e2e
