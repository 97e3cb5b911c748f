// Picture builds as the host sees them: windows after start-up and the
// register groups of every build in the trace.
#include "e2e/program_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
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
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock", "--trace=trace.txt"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n"));
    const std::string expected = word_reply(mode_row("1280x720p50"));
    bool rebuilt = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The event time counts on the program's clock, so the test polls for up to 30 s of real time
    // instead of sleeping for a fixed time. The loop ends as soon as the reply names the new row.
    while (!rebuilt && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rebuilt = p.query(frame(0x73, 1)) == expected;
    }
    ASSERT_TRUE(rebuilt);
    // Two more timer ticks find nothing new.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    p.send("quit");
    ASSERT_EQ(p.wait_exit(), 1);
    // The two start-up builds counted in the test above, plus one for the new signal. A rebuild
    // repeated by a later tick would push the count past three.
    EXPECT_EQ(count_bracketed_builds(lines_of(p.dir() / "trace.txt")), 3);
}

} // namespace
} // namespace c812::e2e
