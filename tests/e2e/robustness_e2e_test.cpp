// The built program as a user and a host meet it: input selection from the
// host, a signal lost soon after start-up, a flood on the host line, raw
// writes to the bank register, stop signals on a terminal, missing devices and
// bad command lines.
#include "e2e/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace c812::e2e {
namespace {

using namespace std::chrono_literals;

// Register reg of the last dump of bank in the output: "RR  v0  v1 ..." rows.
int dumped_register(const std::string& output, int bank, int reg) {
    std::size_t at = output.rfind("\r\nBANK" + std::to_string(bank) + "\r\n");
    if (at == std::string::npos)
        return -1;
    const std::string row = "\n" + std::to_string(reg / 16) + "0  ";
    std::size_t line = output.find(row, at);
    if (line == std::string::npos)
        return -1;
    unsigned values[16];
    const char* text = output.c_str() + line + 1;
    if (std::sscanf(text, "%*d %X %X %X %X %X %X %X %X %X %X %X %X %X %X %X %X", &values[0],
                    &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                    &values[7], &values[8], &values[9], &values[10], &values[11], &values[12],
                    &values[13], &values[14], &values[15]) != 16)
        return -1;
    return static_cast<int>(values[reg % 16]);
}

TEST(Robustness, TheHostSelectsTheInputOfChannel0) {
    ProgramRunner p({"--sim", "--fast-clock"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    EXPECT_EQ(p.query(frame(0x6B, 3)), ":FRVC0601000000");
    p.send(frame(0x6B, 2, 1));
    EXPECT_EQ(p.query(frame(0x6B, 3)), ":FRVC0601010000");
    int row720 = mode_row("1280x720p60");
    ASSERT_GE(row720, 0);
    EXPECT_EQ(p.query(frame(0x73, 1)), word_reply(row720));
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
}

TEST(Robustness, ASignalLostSoonAfterStartUpBlanksTheChannel) {
    TempFile board("input.0 = 720x480i59.94\n"
                   "at 8 input.0 = none\n");
    // Start-up (about 5.7 s of program time) and the lines pass the loss.
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock"},
                    WholeSession{joined({{frame(0x73, 1), "read C812A BANK5"},
                                         program_time_lines(5'100'000),
                                         {frame(0x73, 1), "read C812A BANK5", "quit"}})});
    ASSERT_EQ(p.wait_exit(), 1);
    int row = mode_row("720x480i59.94");
    ASSERT_GE(row, 0);
    const std::string& out = p.output();
    const std::size_t loss = out.find("\r\nBANK23\r\n");
    ASSERT_NE(loss, std::string::npos);
    EXPECT_NE(out.substr(0, loss).find(word_reply(row) + "\n"), std::string::npos);
    EXPECT_EQ(dumped_register(out.substr(0, loss), 5, 0x43), 0x80);
    EXPECT_NE(out.find(word_reply(-1) + "\n", loss), std::string::npos);
    EXPECT_EQ(dumped_register(out, 5, 0x43), 0x81);
}

// Queries sent as fast as the line takes them, replies read as they come:
// every query is answered, in order, and the board still quits when told.
TEST(Robustness, AFloodOfQueriesIsAnsweredAndTheBoardStillQuits) {
    ProgramRunner p({"--sim", "--fast-clock"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    const int queries = 20000;
    std::thread host([&p] {
        std::string burst;
        for (int i = 0; i < 100; ++i)
            burst += frame(0x69, 35) + "\n";
        for (int i = 0; i < queries / 100; ++i)
            p.send_raw(burst);
        p.send("quit");
    });
    int status = p.wait_exit(60s);
    host.join();
    EXPECT_EQ(status, 1);
    std::size_t replies = 0;
    for (std::size_t at = p.output().find(":FRVC0601015f00\n"); at != std::string::npos;
         at = p.output().find(":FRVC0601015f00\n", at + 1))
        ++replies;
    EXPECT_EQ(replies, static_cast<std::size_t>(queries));
    EXPECT_NE(p.output().find("quit\n"), std::string::npos);
}

TEST(Robustness, ARawWriteToTheBankRegisterKeepsTheStatusReadsInBank0x17) {
    // Sent with CR LF, as terminals and host programs end their lines.
    ProgramRunner p({"--sim", "--fast-clock", "--trace=trace.txt"},
                    WholeSession{{"write C812A BANK23 0x00 = 0x05 1\r", frame(0x69, 35), "quit"}});
    ASSERT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.output().find("C812A REG BANK23 0x0 = 0x5 1\r\n"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find(":FRVC0601015f00"), std::string::npos);

    // The trace shows the raw write as a selection of bank 0x05. With the
    // cache following it, the loop's next status read selects bank 0x17
    // again; a stale cache would read register 0x7C in bank 0x05.
    std::vector<std::string> trace = lines_of(p.dir() / "trace.txt");
    auto raw = std::find(trace.begin(), trace.end(), "S 05");
    ASSERT_NE(raw, trace.end());
    auto status_read = std::find_if(raw, trace.end(), [](const std::string& l) {
        return l.starts_with("R 17 7C 4 ") || l.starts_with("R 05 7C 4 ");
    });
    ASSERT_NE(status_read, trace.end());
    EXPECT_TRUE(status_read->starts_with("R 17 ")) << *status_read;
    EXPECT_NE(std::find(raw, status_read, "S 17"), status_read);
}

TEST(Robustness, CtrlCOnTheTerminalRestoresEcho) {
    ProgramRunner p({"--sim", "--fast-clock"}, Line::Terminal);
    ASSERT_TRUE(p.wait_for(":FRVC06\r\n")) << p.output();
    EXPECT_EQ(p.terminal_attributes().c_lflag & ECHO, 0u);
    p.send_raw("\x03"); // the terminal's interrupt character: SIGINT
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.terminal_attributes().c_lflag & ECHO, 0u);
}

TEST(Robustness, TerminationAndHangUpEndAsQuitDoes) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ProgramRunner p({"--sim", "--fast-clock"}, Line::Terminal);
        ASSERT_TRUE(p.wait_for(":FRVC06\r\n")) << p.output();
        kill(p.pid(), signal);
        EXPECT_EQ(p.wait_exit(), 1);
        EXPECT_NE(p.terminal_attributes().c_lflag & ECHO, 0u);
    }
}

// A host tool or socat that started the board on a pseudo-terminal dies: no
// signal comes, the terminal only reads as hung up.
TEST(Robustness, ATerminalWhoseHostSideClosesEndsAsQuitDoes) {
    ProgramRunner p({"--sim", "--fast-clock"}, Line::DetachedTerminal);
    ASSERT_TRUE(p.wait_for(":FRVC06\r\n")) << p.output();
    p.close_terminal();
    EXPECT_EQ(p.wait_exit(), 1);
}

// As on the board's serial console, which never ends: the loop goes on (its
// polls of the input-change bits keep coming) until it is told to stop.
TEST(Robustness, EndOfInputOnAPipeKeepsTheBoardRunning) {
    ProgramRunner p({"--sim", "--fast-clock", "--trace=trace.txt"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    p.close_input();
    const std::filesystem::path trace = p.dir() / "trace.txt";
    const auto size = [&] { return std::filesystem::file_size(trace); };
    const auto closed_at = size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (size() < closed_at + 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(size(), closed_at + 4096);
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait_exit(), 1);
}

struct DeviceFaultCase {
    const char* name;
    const char* board;
    const char* error; // "HOME/" stands for the board's home directory
};

class DeviceFault : public ::testing::TestWithParam<DeviceFaultCase> {};

// A missing or failing device is said once on standard error; the host line
// stays as it was.
TEST_P(DeviceFault, IsSaidOnceOnStandardError) {
    const DeviceFaultCase& c = GetParam();
    TempFile board(std::string(c.board) + "\n");
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    p.send("quit");
    ASSERT_EQ(p.wait_exit(), 1);
    std::string error = c.error;
    if (error.starts_with("HOME/"))
        error.replace(0, 4, (p.dir() / "home").string());
    EXPECT_EQ(p.errors(), error);
}

const DeviceFaultCase kDeviceFaults[] = {
    {"ChipAbsent", "device.chip = absent",
     "/dev/C812VOD: cannot open: No such file or directory\n"},
    {"ChipFailing", "device.chip = fail-after=50",
     "/dev/C812VOD: request failed, device closed: Input/output error\n"},
    {"GpioAbsent", "device.gpio = absent",
     "HOME/C81X_GPIO_Driver: cannot open: No such file or directory\n"},
    {"GpioFailing", "device.gpio = fail-after=2",
     "HOME/C81X_GPIO_Driver: request failed, driver closed: Input/output error\n"},
};

INSTANTIATE_TEST_SUITE_P(Devices, DeviceFault, ::testing::ValuesIn(kDeviceFaults),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

class BadCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(BadCommandLine, IsRefusedWithALine) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> args = c.args;
    ProgramRunner p(args);
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_NE(p.errors().find(c.error), std::string::npos) << p.errors();
    EXPECT_EQ(p.output(), "");
}

const CommandLineCase kBadCommandLines[] = {
    {"EmptyBoardFile", {"--sim="}, "C812A: --sim= needs a board file"},
    {"BoardFileIsADirectory", {"--sim=/tmp"}, "C812A: board file '/tmp' is a directory"},
    {"HomeWithoutEquals", {"--sim", "--home", "/tmp"}, "C812A: --home needs =VALUE"},
    {"TraceWithoutEquals", {"--sim", "--trace", "t.txt"}, "C812A: --trace needs =VALUE"},
    {"FastClockWithoutIdlePause",
     {"--sim", "--fast-clock", "--idle-sleep-us=0"},
     "C812A: --fast-clock needs an idle pause"},
};

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLine, ::testing::ValuesIn(kBadCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Robustness, ABoardFileFieldNearTheIntegerLimitIsNamed) {
    TempFile board("input.1 = htotal=1650 vtotal=750 width=1280 height=720 hstart=2147483647 "
                   "vstart=25 rate=60 scan=p hpol=+ vpol=+\n");
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock"});
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_NE(p.errors().find("line 1: input.1: field 'hstart' must be a whole number from 0 to "
                              "65535"),
              std::string::npos)
        << p.errors();
}

} // namespace
} // namespace c812::e2e
