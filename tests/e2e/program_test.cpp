// The built program driven as a host drives the board.
#include "e2e/program_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

TEST(Program, StartsPrintsItsLinesAnswersAndQuits) {
    ProgramRunner p({"--sim", "--fast-clock"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    const std::string expected_start = "Video Processor Start...!\r\n"
                                       "System initial...\r\n"
                                       "Version : V 1.95\r\n"
                                       "set_evb: start\n"
                                       "Set System Param\r\n"
                                       "Set P2 Param\r\n";
    // Compared from the first byte, so anything printed ahead of these lines fails too. The mix of
    // "\r\n" and "\n" is part of what is checked.
    EXPECT_EQ(p.output().substr(0, expected_start.size()), expected_start);
    int rows = 0;
    ASSERT_EQ(std::sscanf(p.output().c_str() + p.output().find("Load_Imode_TBL"),
                          "Load_Imode_TBL imode_p = %d\r\n", &rows),
              1);
    EXPECT_GT(rows, 72);
    // The acknowledgement comes once, when the board is ready.
    EXPECT_EQ(p.output().find(":FRVC06"), p.output().rfind(":FRVC06"));

    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    // The reply repeats the index before the value: 148 (0x94) at index 2 is ":FRVC0601029400".
    EXPECT_EQ(p.query(frame(0x78, 5, 2)), indexed_reply(2, 148));
    EXPECT_EQ(p.query(frame(0x78, 5, 8)), indexed_reply(8, 36));
    p.send(frame(0x6B, 8, 1)); // select channel 1: output 2 answers
    EXPECT_EQ(p.query(frame(0x78, 5, 8)), indexed_reply(8, 20));
    // Goes back to channel 0 so that the selection made for the query above does not carry over
    // into the ones below.
    p.send(frame(0x6B, 8, 0));

    int row = mode_row("1920x1080p60");
    // mode_row gives -1 for an unknown name, which would turn into an expected reply of "ffff".
    // Stopping here keeps a missing row from looking like a valid expectation.
    ASSERT_EQ(row, 11);
    EXPECT_EQ(p.query(frame(0x73, 1)), word_reply(row));
    EXPECT_EQ(p.query(frame(0x73, 15)), word_reply(6000));
    EXPECT_EQ(p.query(frame(0x74, 11, 11)), indexed_reply(11, 2200));

    p.send("quit");
    // 1 is the status expected after "quit"; wait_exit gives -1 if the program does not end in
    // time.
    EXPECT_EQ(p.wait_exit(), 1);
    // A pipe has no terminal echo, so this line can only come from the program itself.
    EXPECT_NE(p.output().find("quit\n"), std::string::npos);
}

TEST(Program, RunsWithoutAChip) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"simulated board without the chip", {"--fast-clock"}},
        {"this machine's devices (no /dev/C812VOD)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // Declared before the runner and so destroyed after it: the file stays in place until the
        // program has ended.
        TempFile board("device.chip = absent\n");
        // Empty args mark the case that runs on the machine's own devices. Only the other case
        // gets --sim with the board file that declares the chip absent.
        if (!args.empty())
            args.insert(args.begin(), "--sim=" + board.path().string());
        ProgramRunner run(args);
        ASSERT_TRUE(run.wait_for(":FRVC06\n")) << run.output();
        EXPECT_NE(run.output().find("Load_Imode_TBL imode_p = "), std::string::npos);
        EXPECT_EQ(run.query(frame(0x69, 35)), ":FRVC0601015f00");
        // No chip, no measurement: no format.
        EXPECT_EQ(run.query(frame(0x73, 1)), word_reply(-1));
        run.send("quit");
        EXPECT_EQ(run.wait_exit(), 1);
    }
}

TEST(Program, TraceShowsBankBookkeepingAndStartUpOrder) {
    ProgramRunner p({"--sim", "--fast-clock", "--trace=trace.txt"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n"));
    p.send("quit");
    ASSERT_EQ(p.wait_exit(), 1);
    std::vector<std::string> trace = lines_of(p.dir() / "trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().rfind("X mknod ", 0), 0u) << trace.front();

    // Every register access happens in the bank selected last; a selection
    // only ever changes the bank.
    std::string bank;
    // The size of the trace stands for "no selection seen yet", as no index can equal it.
    std::size_t first_select = trace.size();
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const std::string& line = trace[i];
        if (line.rfind("S ", 0) == 0) {
            if (first_select == trace.size()) {
                first_select = i;
                EXPECT_EQ(line, "S 00");
            } else {
                // Selecting the current bank again is an error: "S 05" directly after "S 05" fails
                // here.
                EXPECT_NE(line.substr(2), bank) << "line " << i + 1;
            }
            bank = line.substr(2);
        } else if (line.rfind("R ", 0) == 0 || line.rfind("W ", 0) == 0) {
            // The two digits after the letter name the bank, so "W 05 60 ..." needs an earlier "S
            // 05" with no other selection in between. While bank is still empty, every access
            // fails.
            EXPECT_EQ(line.substr(2, 2), bank) << "line " << i + 1 << ": " << line;
        }
    }

    // Start-up steps in their binding order: reset pulse, then the end of
    // start-up, then the first input check.
    auto at = [&](const std::string& text) {
        for (std::size_t i = 0; i < trace.size(); ++i) {
            if (trace[i] == text)
                return i;
        }
        return trace.size();
    };
    std::size_t reset_on = at("W 00 07 1 00000001");
    std::size_t reset_off = at("W 00 07 1 00000000");
    std::size_t ready = at("W 17 74 4 00000000");
    std::size_t first_check = at("R 07 12 1 00000000");
    // Once reset_off is known to exist, the equality below also proves that reset_on was found and
    // that no other traced line falls inside the pulse.
    ASSERT_LT(reset_off, trace.size());
    EXPECT_LT(first_select, reset_on);
    EXPECT_EQ(reset_on + 1, reset_off);
    EXPECT_LT(reset_off, ready);
    EXPECT_LT(ready, first_check);
}

TEST(Program, ATimelineEventReidentifiesChannel0) {
    TempFile board("input.0 = 1920x1080p60\n"
                   "at 8 input.0 = 1280x720p60\n");
    // Start-up (about 5.7 s of program time) and the lines pass the event.
    ProgramRunner run(
        {"--sim=" + board.path().string(), "--fast-clock", "--trace=trace.txt"},
        WholeSession{
            joined({{frame(0x73, 1)}, program_time_lines(5'100'000), {frame(0x73, 1), "quit"}})});
    ASSERT_EQ(run.wait_exit(), 1);
    const std::size_t dumps = run.output().find("\r\nBANK23\r\n");
    EXPECT_NE(run.output().substr(0, dumps).find(word_reply(mode_row("1920x1080p60")) + "\n"),
              std::string::npos);
    int row720 = mode_row("1280x720p60");
    ASSERT_GE(row720, 0);
    EXPECT_NE(run.output().find(word_reply(row720) + "\n", dumps), std::string::npos);
    // The change bits of channel 0 were cleared: event bit, then its partner.
    std::vector<std::string> trace = lines_of(run.dir() / "trace.txt");
    std::string all;
    for (const std::string& line : trace)
        all += line + "\n";
    EXPECT_NE(all.find("W 17 78 4 00000040\n"), std::string::npos);
    EXPECT_NE(all.find("W 17 78 4 00000010\n"), std::string::npos);
}

TEST(Program, TerminalEchoIsOffWhileRunningAndRestoredAfterQuit) {
    ProgramRunner p({"--sim", "--fast-clock"}, Line::Terminal);
    // The terminal turns the program's "\n" into "\r\n", so the text awaited here differs from the
    // one in the pipe tests.
    ASSERT_TRUE(p.wait_for(":FRVC06\r\n")) << p.output();
    EXPECT_EQ(p.terminal_attributes().c_lflag & ECHO, 0u);
    EXPECT_NE(p.output().find("Pending for 5 secone!"), std::string::npos);
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
    // The attributes can still be read after the program has ended because the runner holds the
    // terminal's program side open. ECHO must be set again, as it was before the program cleared
    // it.
    EXPECT_NE(p.terminal_attributes().c_lflag & ECHO, 0u);
}

} // namespace
} // namespace c812::e2e
