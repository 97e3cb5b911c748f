// c812ctl as a person or a script runs it: against C812A --sim on a
// pseudo-terminal that the tool starts, against a board on one end of a
// socat pair of pseudo-terminals by device path (raw, and in the normal
// mode a getty leaves), and against fake boards that stop acknowledging an
// upload or chatter without ever answering.
#include "e2e/picture_reading.h"
#include "e2e/program_runner.h"
#include "support/debian_package.h"
#include "support/kept_reply.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace c812::e2e {
namespace {

using namespace std::chrono_literals;

struct ToolRun {
    int status = -1; // exit status; -1 when it had to be stopped
    std::string out;
    std::string err;
};

// c812ctl running with args; its standard error goes to a pseudo-terminal
// when err_on_terminal is set, so the tool takes it for a person's terminal.
// in_child runs in the tool's process before it starts (limits, signals).
class ToolProcess {
  public:
    explicit ToolProcess(std::vector<std::string> args, bool err_on_terminal = false,
                         const std::function<void()>& in_child = {}) {
        int out_pipe[2];
        int err_fds[2]; // [0] read side, [1] the tool's side
        if (pipe(out_pipe) != 0)
            throw std::runtime_error("pipe failed");
        if (err_on_terminal) {
            if (openpty(&err_fds[0], &err_fds[1], nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty failed");
        } else if (pipe(err_fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        args.insert(args.begin(), C812CTL_BINARY);
        std::vector<char*> argv = exec_argv(args);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out_pipe[1], 1);
            dup2(err_fds[1], 2);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            if (in_child)
                in_child();
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out_pipe[1]);
        close(err_fds[1]);
        fds_[0] = {out_pipe[0], POLLIN, 0};
        fds_[1] = {err_fds[0], POLLIN, 0};
    }
    ~ToolProcess() {
        if (pid_ > 0)
            finish();
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Reads until text is on standard error; false when the tool ended
    // without it (or a long bound passed).
    bool wait_for_error(const std::string& text) {
        while (run_.err.find(text) == std::string::npos) {
            if (!read_some())
                return run_.err.find(text) != std::string::npos;
        }
        return true;
    }
    void signal(int number) { kill(pid_, number); }
    // Reads until the tool has closed its output, then collects its status.
    ToolRun finish() {
        while (read_some()) {
        }
        int status = 0;
        if (open_fds_ > 0)
            kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        for (pollfd& f : fds_) {
            if (f.fd >= 0)
                close(f.fd);
        }
        run_.status = open_fds_ == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run_;
    }

  private:
    // False once both outputs are closed or the bound has passed.
    bool read_some() {
        std::string* sinks[2] = {&run_.out, &run_.err};
        while (open_fds_ > 0 && std::chrono::steady_clock::now() < deadline_) {
            if (poll(fds_, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (fds_[i].fd < 0 || (fds_[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                char buffer[4096];
                ssize_t n = read(fds_[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    // A terminal reports EIO once the tool is gone.
                    close(fds_[i].fd);
                    fds_[i].fd = -1;
                    --open_fds_;
                }
            }
            return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    pollfd fds_[2]{};
    int open_fds_ = 2;
    ToolRun run_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + 60s;
};

ToolRun run_tool(std::vector<std::string> args, bool err_on_terminal = false) {
    return ToolProcess(std::move(args), err_on_terminal).finish();
}

// A scratch directory removed with the object.
class ScratchDir {
  public:
    ScratchDir() : path_(test::make_scratch_dir("c812ctl-e2e")) {}
    ~ScratchDir() {
        // The overload with an error code reports a failed removal without throwing, and an
        // exception leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(HostToolOnSimulatedBoard, VersionPrintsTheFirmwareVersion) {
    ToolRun r = run_tool({"--sim", "version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "firmware version 1.95\n");
    r = run_tool({"--sim", "--json", "version"});
    EXPECT_EQ(r.out, "{\n  \"version\": {\n    \"firmware\": \"1.95\"\n  }\n}\n");
}

TEST(HostToolOnSimulatedBoard, JsonIsOneDocumentWithEachSubcommandsResultAndRatesInHertz) {
    ToolRun r = run_tool({"--sim", "--json", "list", "--all", "set", "output-format=1280x720p60",
                          "formats", "status", "reg", "read", "0x17", "0x7C", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One document: parse refuses anything after it.
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.contains("list") && j["list"].contains("status")) << r.out;
    EXPECT_TRUE(j["reg"]["read"]["value"].is_number_integer());
    const nlohmann::json& row = j["formats"][mode_row("1280x720p60")];
    EXPECT_EQ(row["name"], "1280x720p60");
    EXPECT_TRUE(row["htotal"].is_number_integer()) << row;
    EXPECT_EQ(row["rate"], 60.0);
    EXPECT_EQ(j["status"]["outputs"][0]["format"], "1280x720p60");
    EXPECT_EQ(j["status"]["outputs"][0]["rate"], row["rate"]);
    EXPECT_EQ(j["status"]["channels"][0]["field-rate"], 60.0);
    // A fresh board answers row 0 for output 2, whose timing is not row 0's.
    EXPECT_TRUE(j["status"]["outputs"][1]["format"].is_null()) << j["status"];
    nlohmann::json listed;
    for (const auto& e : j["list"]["settings"]) {
        if (e["name"] == "contrast-g" || e["name"] == "signal-id")
            listed[e["name"].get<std::string>()] = e;
    }
    EXPECT_EQ(listed["contrast-g"]["default"], 100);
    EXPECT_EQ(listed["signal-id"]["access"], "read-only");
    EXPECT_EQ(listed["signal-id"]["value"], mode_row("1920x1080p60"));
}

TEST(HostToolOnSimulatedBoard, AFailureStillEndsTheJsonDocument) {
    ToolRun r = run_tool({"--sim", "--json", "version", "do", "logo-write"});
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["version"]["firmware"], "1.95");
    ASSERT_EQ(r.status, 0) << r.err; // the logo load is acknowledged even without a file
    r = run_tool({"--sim", "--json", "version", "set", "output-format=1280x720p61"});
    EXPECT_EQ(r.status, 3);
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["version"]["firmware"], "1.95");
    EXPECT_EQ(j["error"]["exit"], 3);
}

// With --json standard output is one JSON document, whatever happened:
// a help, a page of text, an error of the command line, a name or file
// name that is not UTF-8.
struct JsonCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* key; // a member of the document
};

class HostToolJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(HostToolJson, PrintsOneDocument) {
    const JsonCase& c = GetParam();
    ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out;
    EXPECT_TRUE(j.contains(c.key)) << r.out;
    if (c.status != 0) {
        EXPECT_EQ(j["error"]["exit"], c.status) << r.out;
    }
}

const JsonCase kJsonCases[] = {
    {"NameNotUtf8", {"--port", "/dev/null", "--json", "get", "caf\xe9"}, 3, "error"},
    {"FileNameNotUtf8", {"--sim", "--json", "upload", "table", "/c812-none-\xe9.csv"}, 3, "error"},
    {"Reference", {"--json", "reference"}, 0, "reference"},
    {"QueryTable", {"--json", "reference", "--queries"}, 0, "reference"},
    {"Help", {"--json", "--help"}, 0, "help"},
    {"Version", {"--version", "--json"}, 0, "version"},
    {"UnknownOption", {"--json", "--bogus"}, 2, "error"},
    {"UnknownSubcommand", {"versoin", "--json"}, 2, "error"},
    {"MissingArgument", {"--json", "get"}, 2, "error"},
    {"MissingPort", {"--json", "version"}, 2, "error"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostToolJson, ::testing::ValuesIn(kJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostToolOnSimulatedBoard, ASubcommandMayComeAgainAndOptionsFollowSubcommands) {
    ToolRun r = run_tool({"get", "hue", "get", "gamma", "--sim"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hue: 0 deg\ngamma: 2\n");
    r = run_tool({"--sim", "reg", "write", "0x17", "0x40", "0x12", "reg", "read", "0x17", "0x40",
                  "reg", "read", "0x17", "0x40", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0x12\n0x0012\n");
    // Each occurrence has its own values; the document lists their results.
    r = run_tool({"--sim", "reg", "read", "0x17", "0x40", "2", "reg", "read", "0x17", "0x40",
                  "version", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["reg"]["read"].size(), 2u) << r.out;
    EXPECT_EQ(j["reg"]["read"][0]["width"], 2);
    EXPECT_EQ(j["reg"]["read"][1]["width"], 1);
    EXPECT_EQ(j["version"]["firmware"], "1.95");
}

TEST(HostToolOnSimulatedBoard, ABoardProgramMayBeGivenRelativeToTheWorkingDirectory) {
    const std::filesystem::path program =
        std::filesystem::path(C812CTL_BINARY).parent_path() / "C812A";
    const std::filesystem::path relative =
        std::filesystem::relative(program, std::filesystem::current_path());
    ToolRun r = run_tool({"--sim", "--board-program", relative.string(), "version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "firmware version 1.95\n");
}

TEST(HostToolOnSimulatedBoard, SelectionBeforeTheSubcommandsOrGivenOnceAppliesToAll) {
    ToolRun r =
        run_tool({"--sim", "--channel", "1", "set", "brightness-r=-10", "get", "brightness-r"});
    EXPECT_EQ(r.out, "brightness-r: -10\n") << r.err;
    r = run_tool({"--sim", "set", "brightness-r=-10", "get", "brightness-r", "--channel", "1"});
    EXPECT_EQ(r.out, "brightness-r: -10\n") << r.err;
    r = run_tool({"--sim", "set", "brightness-r=-10", "--channel", "0", "get", "brightness-r",
                  "--channel", "1"});
    EXPECT_EQ(r.out, "brightness-r: 0\n") << r.err;
    // A subcommand without its own cannot tell which of two it should take.
    r = run_tool({"--sim", "set", "brightness-r=-10", "--channel", "0", "get", "brightness-r",
                  "--channel", "1", "list"});
    EXPECT_EQ(r.status, 2) << r.err;
}

TEST(HostToolOnSimulatedBoard, TheLastValueOfARepeatedNameIsSet) {
    ToolRun r =
        run_tool({"--sim", "set", "brightness-r=5", "brightness-r=6", "get", "brightness-r"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "brightness-r: 6\n");
}

struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
};

class HostToolMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(HostToolMessages, SayWhatIsWrongWithTheDocumentedExitCode) {
    const MessageCase& c = GetParam();
    ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("c812ctl: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
}

const MessageCase kMessageCases[] = {
    {"UnknownSubcommand", {"--sim", "versoin"}, 2, "unknown subcommand 'versoin'"},
    {"NotANumber", {"--sim", "set", "brightness-r=abc"}, 3, "'abc' is not a number"},
    {"OutOfRange", {"--sim", "set", "brightness-r=-3000"}, 3, "out of range (-2048..2047)"},
    {"UnsupportedBaud", {"--port", "/dev/null", "--baud", "123", "version"}, 2, "115200"},
    {"RegisterWidthThree", {"--sim", "reg", "read", "0x17", "0x40", "3"}, 3, "1, 2 or 4 bytes"},
    {"UploadOfADirectory", {"--sim", "upload", "table", "/tmp"}, 3, "/tmp is a directory"},
    {"UploadOfAMissingFile", {"--sim", "upload", "table", "/c812-none"}, 3, "cannot read"},
    {"BadBoardFile", {"--sim=/c812-none.board", "version"}, 2, "cannot read board file"},
    {"UnknownOption", {"--bogus"}, 2, "unknown option '--bogus'"},
    {"UnknownOptionAfterASubcommand",
     {"--sim", "version", "--bogus=1"},
     2,
     "unknown option '--bogus'"},
    {"MissingName", {"--sim", "get"}, 2, "NAME is required"},
    {"MissingRegisterSubcommand", {"--sim", "reg"}, 2, "subcommand is required"},
    {"TimeoutOutOfRange", {"--sim", "--timeout", "0", "version"}, 2, "--timeout"},
    {"AWordNoSubcommandTakes", {"--sim", "version", "6"}, 2, "'6' is no subcommand"},
    {"TooManyDecimals",
     {"--sim", "set", "timing-rate=59.999"},
     3,
     "'59.999' has more than two decimals (0..655.35 Hz)"},
    {"NotADecimal", {"--sim", "set", "timing-rate=59.9x"}, 3, "'59.9x' is not a number"},
    {"CsvToStandardOutputWithJson",
     {"--sim", "--json", "formats", "--csv", "-"},
     2,
     "give --csv FILE"},
    {"ServeWithJson", {"--sim", "--json", "serve"}, 2, "leave out --json"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostToolMessages, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Transmitter 1 does not acknowledge (absent from bus 1): the board prints
// "i2c read fail" for each read, and the register index as its value.
struct I2cFailureCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* out; // in standard output
    const char* err; // in standard error
};

class HostToolI2cFailures : public ::testing::TestWithParam<I2cFailureCase> {};

TEST_P(HostToolI2cFailures, AreFailuresNotData) {
    const I2cFailureCase& c = GetParam();
    ScratchDir d;
    std::ofstream(d.path() / "board.txt") << "i2c.1.98 = absent\n";
    std::vector<std::string> args = {"--sim", (d.path() / "board.txt").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

const I2cFailureCase kI2cFailureCases[] = {
    {"ReadIsExit3WithTheBoardsLine",
     {"i2c", "read", "hdmi-tx1", "0x05"},
     3,
     "",
     "the read of hdmi-tx1 register 0x05 failed: the board says 'i2c read fail'"},
    {"DumpShowsXXAndIsExit3",
     {"i2c", "dump", "hdmi-tx1"},
     3,
     "00: XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX    XXXXXXXXXXXXXXXX\n",
     "hdmi-tx1: 256 of 256 registers could not be read (XX)"},
    {"AnotherDeviceAnswers", {"i2c", "read", "hdmi-tx2", "0x05"}, 0, "0x", ""},
    {"RegisterPastTheFpgasIsRefusedBeforeAnythingIsSent",
     {"i2c", "read", "fpga", "0x8B"},
     3,
     "",
     "register: '0x8B' is out of range (0..138)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostToolI2cFailures, ::testing::ValuesIn(kI2cFailureCases),
                         [](const auto& info) { return info.param.name; });

// The board acknowledges a logo capture only when its file is written; with
// no room for the file (a file size limit on the board) it prints its
// failure line and nothing else.
TEST(HostToolOnSimulatedBoard, ALogoCaptureWithNoRoomForTheFileIsExit3WithTheBoardsLine) {
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        std::vector<std::string> args = {"--sim", "do", "logo-capture"};
        if (json)
            args.insert(args.begin(), "--json");
        ToolProcess tool(args, false, [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1 << 20, 1 << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        ToolRun r = tool.finish();
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_NE(r.err.find("logo-capture: the board did not acknowledge it"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("board: can't write file:"), std::string::npos) << r.err;
        if (json) {
            EXPECT_EQ(nlohmann::json::parse(r.out)["error"]["exit"], 3) << r.out;
        }
    }
}

TEST(HostToolOnSimulatedBoard, ASnapshotReportsEachFileWritten) {
    ScratchDir d;
    const std::string file = (d.path() / "out.png").string();
    ToolRun r = run_tool({"--sim", "snapshot", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + file + "\n");
    std::ifstream png(file, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    r = run_tool({"--sim", "snapshot", (d.path() / "no-such-dir" / "x.png").string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("the board wrote no picture: "), std::string::npos) << r.err;
}

TEST(HostToolOnSimulatedBoard, SetThenGetOnChannel1ReadsBackAndRebuildsChannel1Once) {
    ScratchDir d;
    ToolRun r = run_tool({"--sim", "--sim-dir", d.path().string(), "--trace",
                          (d.path() / "trace.txt").string(), "set", "brightness-r=-10", "--channel",
                          "1", "get", "brightness-r", "--channel", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "brightness-r: -10\n");
    std::vector<std::string> trace = lines_of(d.path() / "trace.txt");
    // Start-up builds both channels; the setting rebuilds channel 1 alone,
    // whose brightness register (bank 0x05 + 11) takes the 12-bit value.
    EXPECT_EQ(count_bracketed_builds(trace), 3);
    // In 12 bits -10 is 4096 - 10 = 4086, or 0xFF6. Bank 0x05 + 11 is 0x10; the same value in bank
    // 0x05 would mean that channel 0 had been changed as well.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 10 22 2 00000FF6"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 05 22 2 00000FF6"), 0);
}

TEST(HostToolOnSimulatedBoard, AValueOutOfRangeIsRefusedWithItsRangeAndNothingSent) {
    ScratchDir d;
    // The board gets a subdirectory that the test does not create, so its absence afterwards shows
    // that no board was set up.
    ToolRun r = run_tool({"--sim", "--sim-dir", (d.path() / "board").string(), "--trace",
                          (d.path() / "trace.txt").string(), "set", "brightness-r=-3000",
                          "--channel", "1"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("-2048..2047"), std::string::npos) << r.err;
    // Refused before the board was even started.
    EXPECT_FALSE(std::filesystem::exists(d.path() / "trace.txt"));
    EXPECT_FALSE(std::filesystem::exists(d.path() / "board"));
}

TEST(HostToolOnSimulatedBoard, ListAndStatusShowTheBoardsState) {
    ToolRun r = run_tool({"--sim", "list", "--channel", "1", "--output", "2", "--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Nothing is set beforehand, so these are start-up values. The two channels have different
    // inputs and signals, which makes a mix-up between them visible.
    EXPECT_NE(r.out.find("channel 1, output 2"), std::string::npos);
    EXPECT_NE(r.out.find("window-width (int)    : 640 px"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("input (menu)   : hdmi2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("channel 0:  input hdmi1, signal 11 (1920x1080p60), field rate 60.00 Hz"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("channel 1:  input hdmi2, signal 4 (1280x720p60)"), std::string::npos);
}

TEST(HostToolOnSimulatedBoard, StatusSaysNoSignalAndNamesNoFormatItCannotTell) {
    TempFile board("input.1 = none\n");
    ToolRun r = run_tool({"--sim=" + board.path().string(), "status"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("channel 1:  input hdmi2, no signal\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("output 1:   format not set, 2200x1125 total, 1920x1080 active, rate not "
                         "reported, progressive\n"),
              std::string::npos)
        << r.out;
    r = run_tool({"--sim", "set", "output-format=720x480i59.94", "status"});
    EXPECT_NE(r.out.find("output 1:   format 0 (720x480i59.94), 858x525 total, 720x478 active, "
                         "59.94 Hz, interlaced\n"),
              std::string::npos)
        << r.out << r.err;
}

// A capture the board cannot make is not acknowledged: the tool says so with
// the board's own line and exit 3, never as done.
struct UnmadeCapture {
    const char* name;
    const char* board;
    std::vector<std::string> before;
    const char* said;
};

class HostToolCapture : public ::testing::TestWithParam<UnmadeCapture> {};

TEST_P(HostToolCapture, ThatTheBoardDoesNotAcknowledgeIsRefusedWithItsLine) {
    const UnmadeCapture& c = GetParam();
    TempFile board(c.board);
    std::vector<std::string> args = {"--sim=" + board.path().string()};
    args.insert(args.end(), c.before.begin(), c.before.end());
    for (const char* a : {"do", "logo-capture"})
        args.emplace_back(a);
    ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("logo-capture: the board did not acknowledge it"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("board: ") + c.said), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, HostToolCapture,
    ::testing::Values(UnmadeCapture{"WithoutTheChip",
                                    "device.chip = absent\n",
                                    {},
                                    "can't capture: chip device closed"},
                      UnmadeCapture{"LargerThanTheLogoArea",
                                    "",
                                    {"set", "window-width=65535", "window-height=65535",
                                     "crop-width=65535", "crop-height=65535"},
                                    "can't capture: 65535X65535 is larger than the logo area"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostToolOnSimulatedBoard, LayoutAndOutputFormatAreSetByName) {
    // The arguments act in order within one run. Reading back the timing as well shows that the
    // format chosen by name brought its numbers along: 1650 pixels and 720 lines.
    ToolRun r =
        run_tool({"--sim", "set", "layout=sbs", "output-format=1280x720p60", "--output", "2", "get",
                  "layout", "output-format", "timing-htotal", "timing-vactive", "--output", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "layout: sbs\noutput-format: 4 (1280x720p60)\ntiming-htotal: 1650 px\n"
                     "timing-vactive: 720 lines\n");
    r = run_tool({"--sim", "set", "layout=pip", "get", "layout"});
    EXPECT_EQ(r.out, "layout: pip\n") << r.err;
}

// Reads in binary mode so that line ends stay as they are. A file that cannot be opened gives an
// empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// formats --csv writes a mode table file in the shipped file's columns: the
// shipped table comes back as it is; a row the board holds otherwise comes
// back with the fields it reports and the general tolerances, and the file,
// uploaded, gives a freshly started board the same table.
TEST(HostToolOnSimulatedBoard, FormatsWritesAModeTableFileTheBoardTakesBack) {
    const std::string shipped = file_text(C812_MODE_TABLE);
    ToolRun r = run_tool({"--sim", "formats", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shipped);

    ScratchDir d;
    const std::string row3 =
        "\n3,625,2,17,864,4,720x576p50,720,576,0,5000,3,132,44,64,5,1,1,27,0,1,"
        "0,0,1333333\n";
    // Another line length, a pixel clock the link carries to two decimals only.
    const std::string changed = "\n3,625,2,17,900,4,720x576p50,720,576,0,5000,3,132,44,64,5,1,1,"
                                "28.1234,0,1,0,0,1333333\n";
    const std::string reported = "\n3,625,2,17,900,4,720x576p50,720,576,0,5000,3,132,44,64,5,1,1,"
                                 "28.12,0,1,0,0,1250000\n";
    std::string table = shipped;
    ASSERT_NE(table.find(row3), std::string::npos);
    table.replace(table.find(row3), row3.size(), changed);
    std::filesystem::create_directories(d.path() / "board");
    std::ofstream(d.path() / "board" / "ORVANTA_SigModeTBL.csv", std::ios::binary) << table;
    const std::string csv = (d.path() / "t.csv").string();
    const std::string board = (d.path() / "board").string();
    r = run_tool({"--sim", "--sim-dir", board, "formats", "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool({"--sim", "--sim-dir", board, "upload", "table", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = shipped;
    expected.replace(expected.find(row3), row3.size(), reported);
    EXPECT_EQ(file_text(csv), expected);
    EXPECT_EQ(file_text(d.path() / "board" / "ORVANTA_SigModeTBL.csv"), expected);
    r = run_tool({"--sim", "--sim-dir", board, "formats", "--csv", "-"});
    EXPECT_EQ(r.out, expected) << r.err;
}

TEST(HostToolUpload, ATableUploadIsInstalledByteForByteWithAProgressBarOnATerminal) {
    ScratchDir d;
    // A table of three thousand bytes and more with a row added: several blocks.
    std::string table =
        file_text(C812_MODE_TABLE) +
        "78,750,2,4,1650,4,1280x720p60x,1280,720,85,6000,3,260,25,40,5,0,0,74.25,0,2,"
        "0,0,1777778\n";
    std::ofstream(d.path() / "new.csv", std::ios::binary) << table;
    ToolRun r = run_tool({"--sim", "--timeout", "2000", "--sim-dir", (d.path() / "board").string(),
                          "upload", "table", (d.path() / "new.csv").string()},
                         true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file_text(d.path() / "board" / "ORVANTA_SigModeTBL.csv"), table);
    EXPECT_NE(r.err.find("\r["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("100%"), std::string::npos) << r.err;
    // Nothing of the bar stays on the terminal: blanks over it, the line start.
    EXPECT_EQ(r.err.substr(r.err.rfind(" left ") + 6).find_first_not_of(" \r"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("bytes installed"), std::string::npos) << r.out;
}

TEST(HostToolUpload, TheBoardsReasonsForARefusalAreShownWithExit3) {
    ScratchDir d;
    std::ofstream(d.path() / "C812A") << "not a program";
    ToolRun r = run_tool({"--sim", "upload", "program", (d.path() / "C812A").string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("is not an ELF program for this machine"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Firmware error"), std::string::npos) << r.err;
}

TEST(HostToolUpload, AFileAboveTheBoardsLimitIsRefusedBeforeAnythingIsSent) {
    ScratchDir d;
    const std::filesystem::path big = d.path() / "C812A";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, 70u << 20);
    ToolRun r = run_tool(
        {"--sim", "--sim-dir", (d.path() / "board").string(), "upload", "program", big.string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("above the board's limit of 67108864 bytes"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(d.path() / "board"));
}

// A fake board on a raw pseudo-terminal: serve runs on a thread of its own
// with the board's end of the line until the object goes.
class PtyBoard {
  public:
    using Serve = std::function<void(int line, const std::atomic<bool>& stop)>;
    explicit PtyBoard(Serve serve) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        char name[256];
        ttyname_r(slave_, name, sizeof name);
        path_ = name;
        thread_ = std::thread([this, serve] { serve(master_, stop_); });
    }
    ~PtyBoard() {
        stop_ = true;
        thread_.join();
        close(master_);
        close(slave_);
    }
    const std::string& path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    // Atomic because the destructor sets it on one thread while serve reads it on another; a
    // failed write in ack sets it too.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the tool sent the fake board within a short wait; empty when
// nothing came.
std::string received(int line) {
    pollfd p{line, POLLIN, 0};
    char buffer[4096];
    const ssize_t n = poll(&p, 1, 20) > 0 ? read(line, buffer, sizeof buffer) : 0;
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The reply a board gives to a mode table query (0x74/11) for row b4:
// the row echoed, a zero field. Every fake board answers it, so that the
// tool finds itself in step with it.
std::optional<std::string> marker_reply(const std::string& frame) {
    if (frame.rfind(":TOVC02000000740B", 0) != 0 || frame.size() < 19)
        return std::nullopt;
    return ":FRVC0601" + frame.substr(17, 2) + "0000\r\n";
}

// Takes the upload command (if take_command) and the first blocks, then
// falls silent.
PtyBoard::Serve silent_after_blocks(int blocks, bool take_command = true) {
    return [blocks, take_command](int line, const std::atomic<bool>& stop) {
        auto send = [line](const std::string& text) {
            return write(line, text.data(), text.size()) > 0;
        };
        std::string seen;
        bool in_upload = false;
        std::size_t block_bytes = 0;
        int acked = 0;
        while (!stop) {
            const std::string got = received(line);
            if (got.empty())
                continue;
            if (!in_upload) {
                seen += got;
                for (std::size_t end; !in_upload && (end = seen.find('\n')) != std::string::npos;) {
                    const std::string frame = seen.substr(0, end);
                    seen.erase(0, end + 1);
                    if (std::optional<std::string> reply = marker_reply(frame)) {
                        if (!send(*reply))
                            return;
                    } else if (frame.rfind(":TOVC020000009A", 0) == 0) {
                        in_upload = true;
                        if (take_command && !send(":FRVC06\r\n"))
                            return;
                        block_bytes = seen.size();
                        seen.clear();
                    }
                }
            } else {
                block_bytes += got.size();
            }
            while (in_upload && block_bytes >= 1024) {
                block_bytes -= 1024;
                if (acked++ < blocks && !send(":FRVC06\r\n"))
                    return;
            }
        }
    };
}

// Prints a log line every few milliseconds and never answers.
void chatter(int line, const std::atomic<bool>& stop) {
    const char text[] = "Set System Param\r\n";
    while (!stop) {
        received(line);
        if (write(line, text, sizeof text - 1) < 0)
            break;
    }
}

TEST(HostToolUpload, ABoardThatStopsAcknowledgingEndsTheUploadWithNoReply) {
    ScratchDir d;
    std::ofstream(d.path() / "table.csv") << std::string(3000, 'x'); // four blocks
    PtyBoard board(silent_after_blocks(2));
    // Long enough that a loaded machine still acknowledges blocks 1 and 2 in
    // time; the silence after them costs exactly one timeout.
    ToolRun r = run_tool({"--port", board.path(), "--timeout", "3000", "upload", "table",
                          (d.path() / "table.csv").string()});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("no reply from the board to block 3 of 4"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("upload: 50% (2048 of 4096 bytes)"), std::string::npos) << r.err;
}

TEST(HostToolDevice, ABoardThatOnlyChattersEndsWithNoReplyAtTheTimeout) {
    PtyBoard board(chatter);
    ToolRun r = run_tool({"--port", board.path(), "--timeout", "300", "version"});
    EXPECT_EQ(r.status, 4) << r.err; // -1: the tool waited until it was stopped
    EXPECT_NE(r.err.find("no reply from the board within 300 ms"), std::string::npos) << r.err;
}

// Answers the marker queries, and the version query as board 1.95 does;
// after every other frame it prints a line with bytes that are not UTF-8.
void garbled_lines(int line, const std::atomic<bool>& stop) {
    std::string seen;
    while (!stop) {
        seen += received(line);
        for (std::size_t end; (end = seen.find('\n')) != std::string::npos;
             seen.erase(0, end + 1)) {
            const std::string frame = seen.substr(0, end);
            if (frame.rfind(":TOVC0200", 0) != 0)
                continue;
            std::string answer = marker_reply(frame).value_or("caf\xff\x80 said the board\r\n");
            if (frame.substr(13, 4) == "6923")
                answer += ":FRVC0601015F00\r\n";
            if (write(line, answer.data(), answer.size()) < 0)
                return;
        }
    }
}

class HostToolBoardLines : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HostToolBoardLines, ThatAreNotUtf8ReachTheDocumentWithTheBadBytesReplaced) {
    PtyBoard board(garbled_lines);
    std::vector<std::string> args = {"--port", board.path(), "--json"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out;
    const nlohmann::json& lines = j[GetParam().front()]["lines"];
    ASSERT_FALSE(lines.empty()) << r.out;
    EXPECT_EQ(lines.back(), "caf\uFFFD\uFFFD said the board") << r.out;
}

INSTANTIATE_TEST_SUITE_P(Subcommands, HostToolBoardLines,
                         ::testing::Values(std::vector<std::string>{"raw", "0x69", "35"},
                                           std::vector<std::string>{"do", "auto-adjust"}),
                         [](const auto& info) { return info.param.front(); });

TEST(HostToolUpload, ABoardThatDoesNotTakeTheCommandGetsNoBlock) {
    ScratchDir d;
    std::ofstream(d.path() / "C812A") << "program";
    PtyBoard board(silent_after_blocks(1, false));
    ToolRun r = run_tool({"--port", board.path(), "--timeout", "300", "upload", "program",
                          (d.path() / "C812A").string()});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("no reply from the board to the upload command"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("upload:"), std::string::npos) << r.err;
}

// What fd delivers until text has arrived, the writer closed it, or a long
// bound passed (a program that never says it).
std::string read_until(int fd, const std::string& text) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return got;
}

// C812A --sim with its console on one end of a socat pair of
// pseudo-terminals; the tool opens the other end by its path.
// The board's end raw, or in the normal mode a getty leaves a console in
// (output processing on: the board's CR LF arrives as CR CR LF).
class SocatPair : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        REQUIRE_DEBIAN_PACKAGE(test::kSocat);
        board_end = d.path() / "board";
        host_end = d.path() / "host";
        const std::string board_mode = GetParam() ? "pty,raw,echo=0,link=" : "pty,echo=0,link=";
        int log[2];
        ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
        socat_log = log[0];
        socat = spawn({"/usr/bin/socat", "-d", "-d", board_mode + board_end.string(),
                       "pty,raw,echo=0,link=" + host_end.string()},
                      {}, log[1]);
        close(log[1]);
        // socat has made both terminals and their links once it starts
        // copying between them, and says so (at -d -d) on standard error.
        const std::string ready = "starting data transfer loop";
        std::string said = read_until(socat_log, ready);
        ASSERT_NE(said.find(ready), std::string::npos) << "socat made no pair of terminals:\n"
                                                       << said;
        std::filesystem::copy_file(C812_MODE_TABLE, d.path() / "ORVANTA_SigModeTBL.csv");
        std::filesystem::create_directory(d.path() / "home");
        board = spawn({C812A_BINARY, "--sim", "--fast-clock", "--idle-sleep-us=200",
                       "--home=" + (d.path() / "home").string()},
                      board_end);
    }
    void TearDown() override {
        for (pid_t pid : {board, socat}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        if (socat_log >= 0)
            close(socat_log);
    }

    // Starts a program in the scratch directory, its console on line if
    // given, its standard error on errors if given.
    pid_t spawn(std::vector<std::string> args, const std::filesystem::path& line, int errors = -1) {
        std::vector<char*> argv = exec_argv(args);
        pid_t pid = fork();
        if (pid == 0) {
            if (!line.empty()) {
                int fd = open(line.c_str(), O_RDWR | O_NOCTTY);
                dup2(fd, 0);
                dup2(fd, 1);
            }
            dup2(errors >= 0 ? errors : open("/dev/null", O_WRONLY), 2);
            if (chdir(d.path().c_str()) != 0)
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    ScratchDir d;
    std::filesystem::path board_end;
    std::filesystem::path host_end;
    pid_t socat = -1;
    pid_t board = -1;
    int socat_log = -1; // socat's standard error, open until socat has ended
};

TEST_P(SocatPair, RegistersAndDevicesReadAndWriteWhateverTheLineMode) {
    const std::string port = host_end.string();
    ToolRun r = run_tool({"--port", port, "reg", "write", "0x17", "0x40", "0x1234"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_tool({"--port", port, "reg", "read", "0x17", "0x40", "2"});
    EXPECT_EQ(r.out, "0x1234\n") << r.err;
    r = run_tool({"--port", port, "reg", "dump", "0x17"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("40: 34 12 "), std::string::npos) << r.out;
    r = run_tool({"--port", port, "i2c", "write", "hdmi-tx1", "0x10", "0x20"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_tool({"--port", port, "i2c", "dump", "hdmi-tx1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("10: 20 "), std::string::npos) << r.out;
    r = run_tool(
        {"--port", port, "set", "brightness-r=-10", "get", "brightness-r", "--channel", "1"});
    EXPECT_EQ(r.out, "brightness-r: -10\n") << r.err;
    r = run_tool({"--port", port, "do", "recheck-input", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_P(SocatPair, TheToolReachesTheBoardByDevicePathAndTheBoardKeepsItsState) {
    const std::string port = host_end.string();
    ToolRun r = run_tool({"--port", port, "version"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "firmware version 1.95\n");
    r = run_tool({"--port", port, "set", "brightness-r=-10", "--channel", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_tool({"--port", port, "--json", "get", "brightness-r", "--channel", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"brightness-r\": -10"), std::string::npos) << r.out;
    r = run_tool({"--port", port, "reg", "read", "0x10", "0x22", "2"});
    EXPECT_EQ(r.out, "0x0FF6\n");
}

// Another reader on the tool's end of the line would eat the board's
// replies: the tool refuses the port and names who has it, whether that
// one holds its lock or not.
TEST_P(SocatPair, TheLineIsTheToolsAloneWhileItRuns) {
    const std::string port = host_end.string();
    {
        int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        ToolRun r = run_tool({"--port", port, "version"});
        close(fd);
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.err.find("in use by another program: c812_e2e_tests (pid " +
                             std::to_string(getpid()) + ")"),
                  std::string::npos)
            << r.err;
    }
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t reader = fork();
    if (reader == 0) {
        int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
        close(done[1]);
        char c = fd >= 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(1);
        // Holds the port until the test closes its end of the pipe.
        while (read(done[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    close(ready[0]);
    ASSERT_EQ(opened, 'y');
    ToolRun r = run_tool({"--port", port, "version"});
    close(done[1]);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("(pid " + std::to_string(reader) + ")"), std::string::npos) << r.err;
    r = run_tool({"--port", port, "version"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// Relays between the tool's line and the board's, sending each pair of
// replies the board gives in the other order.
PtyBoard::Serve swapping_relay(const std::string& board_port) {
    return [board_port](int line, const std::atomic<bool>& stop) {
        int board = open(board_port.c_str(), O_RDWR | O_NOCTTY);
        std::string from_board;
        std::string held;
        while (!stop && board >= 0) {
            pollfd p[2] = {{line, POLLIN, 0}, {board, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = 0;
            if ((p[0].revents & POLLIN) != 0 && (n = read(line, buffer, sizeof buffer)) > 0 &&
                write(board, buffer, static_cast<std::size_t>(n)) < 0)
                break;
            if ((p[1].revents & POLLIN) == 0 || (n = read(board, buffer, sizeof buffer)) <= 0)
                continue;
            from_board.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = from_board.find('\n')) != std::string::npos;) {
                std::string text = from_board.substr(0, end + 1);
                from_board.erase(0, end + 1);
                if (text.find(":FRVC06") != std::string::npos && held.empty()) {
                    held = text;
                    continue;
                }
                text += std::exchange(held, {});
                if (write(line, text.data(), text.size()) < 0)
                    break;
            }
        }
        if (board >= 0)
            close(board);
    };
}

TEST_P(SocatPair, RepliesSwappedOnTheWayAreNoValues) {
    PtyBoard relay(swapping_relay(host_end.string()));
    ToolRun r = run_tool({"--port", relay.path(), "--timeout", "1000", "get", "brightness-r",
                          "contrast-r", "hue", "gamma"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "") << r.err;
}

// Ctrl-C during an upload stops the blocks and waits for the board to give
// the upload up, so that the next command reaches it; a second Ctrl-C ends
// that wait at once.
TEST_P(SocatPair, CtrlCAbandonsAnUploadTheWayTheBoardExpects) {
    const std::filesystem::path big = d.path() / "C812A-new";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, 20u << 20);
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        ToolProcess tool({"--port", host_end.string(), "upload", "program", big.string()});
        ASSERT_TRUE(tool.wait_for_error("upload: 10%"));
        tool.signal(SIGINT);
        ASSERT_TRUE(tool.wait_for_error("stopping the upload"));
        if (twice)
            tool.signal(SIGINT);
        ToolRun r = tool.finish();
        EXPECT_EQ(r.status, 130);
        EXPECT_NE(r.err.find(twice ? "the board may still be in upload mode for up to 10 s"
                                   : "the board gave it up and takes commands again"),
                  std::string::npos)
            << r.err;
        if (twice)
            continue;
        r = run_tool({"--port", host_end.string(), "version"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "firmware version 1.95\n");
    }
}

INSTANTIATE_TEST_SUITE_P(LineModes, SocatPair, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Raw" : "Normal"; });

TEST(HostToolDevice, AMissingPortIsNoDevice) {
    ToolRun r = run_tool({"--port", "/dev/c812-no-such-port", "version"});
    // A missing port gives the same status as one in use, so the message has to tell them apart by
    // naming the path.
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("/dev/c812-no-such-port"), std::string::npos);
}

} // namespace
} // namespace c812::e2e

namespace c812::e2e {
namespace {

// Bar centres of the test picture in the upper part of output 1, where
// channel 0 fills the raster: eight bars of 240 pixels.
Point bar(int k) {
    return {120 + 240 * k, 270};
}
constexpr int kGreenBar = 3, kRedBar = 5, kBlueBar = 6;

TEST(HostToolSixAxis, TheRedGainChangesTheRedBarAndLeavesGreenAndBlue) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    ScratchDir d;
    const std::string plain = (d.path() / "plain.png").string();
    const std::string red = (d.path() / "red.png").string();
    ASSERT_EQ(run_tool({"--sim", "snapshot", plain}).status, 0);
    ToolRun r = run_tool({"--sim", "six-axis", "--red-gain", "150", "snapshot", red});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("channel 0: six-axis set sent\n"), std::string::npos) << r.out;
    const std::vector<Point> bars = {bar(kRedBar), bar(kGreenBar), bar(kBlueBar)};
    const std::vector<Rgb> before = pixels(plain, bars);
    const std::vector<Rgb> after = pixels(red, bars);
    EXPECT_NE(after[0], before[0]) << "red bar";
    EXPECT_GT(after[0][0], before[0][0]) << "a larger gain saturates red";
    EXPECT_EQ(after[1], before[1]) << "green bar";
    EXPECT_EQ(after[2], before[2]) << "blue bar";
}

TEST(HostToolSixAxis, AValueTheFrameCannotCarryIsRefusedBeforeTheBoardStarts) {
    ScratchDir d;
    const std::string six = (d.path() / "six.json").string();
    std::ofstream(six) << R"({"green": {"hue": 200}})";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"six-axis", "--red-gain", "501"}, "red.gain: 501 is out of range (0..500)"},
        {{"six-axis", "--file", six}, "green.hue: 200 is out of range (-180..180)"},
        {{"six-axis", "--rings", "1,2,3"}, "--rings"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--sim", "--sim-dir", (d.path() / "board").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = run_tool(args);
        EXPECT_NE(r.status, 0) << c.error;
        EXPECT_LE(r.status, 3) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(d.path() / "board")) << c.error;
    }
}

} // namespace
} // namespace c812::e2e

namespace c812::e2e {
namespace {

TEST(HostToolPresets, ASavedPresetLoadsWithOneFastSyncPerChannelAndDiffsClean) {
    ScratchDir d;
    const std::string file = (d.path() / "p.json").string();
    ToolRun r = run_tool(
        {"--sim", "set", "brightness-r=-10", "layout=sbs", "--channel", "1", "save", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json saved = nlohmann::json::parse(std::ifstream(file));
    EXPECT_EQ(saved["channels"]["1"]["brightness-r"], -10);
    EXPECT_EQ(saved["board"]["layout"], "sbs");

    r = run_tool({"--sim", "load", "--dry-run", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t fast_syncs = 0;
    for (std::size_t at = r.out.find(":TOVC02000000F1"); at != std::string::npos;
         at = r.out.find(":TOVC02000000F1", at + 1))
        ++fast_syncs;
    EXPECT_EQ(fast_syncs, 2u) << r.out;

    // A fresh board takes the file, then holds what it says.
    r = run_tool({"--sim", "load", file, "diff", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no difference\n"), std::string::npos) << r.out;
}

TEST(HostToolPresets, AFileThatCannotBeLoadedIsRefusedBeforeTheBoardStarts) {
    ScratchDir d;
    const std::string bad = (d.path() / "bad.json").string();
    std::ofstream(bad) << R"({"format": "c812-preset", "version": 1, "firmware": "1.95",
                              "channels": {"0": {"brightness-r": 99999}}})";
    ToolRun r = run_tool({"--sim", "--sim-dir", (d.path() / "board").string(), "load", bad});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("brightness-r: '99999' is out of range (-2048..2047)"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(d.path() / "board"));

    const std::string other = (d.path() / "other.json").string();
    std::ofstream(other) << R"({"format": "c812-preset", "version": 1, "firmware": "9.99",
                                "channels": {"0": {"brightness-r": 5}}})";
    r = run_tool({"--sim", "load", other, "get", "brightness-r"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("saved from firmware 9.99"), std::string::npos) << r.err;
    r = run_tool({"--sim", "load", "--force", other, "get", "brightness-r"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("brightness-r: 5\n"), std::string::npos) << r.out;
}

// The tool on a pseudo-terminal whose far end relays to a simulated board
// that keeps a brightness-r of its own.
PtyBoard::Serve relayed_to(host::Transport& board) {
    return [&board](int line, const std::atomic<bool>& stop) {
        while (!stop) {
            const std::string asked = received(line);
            if (!asked.empty())
                board.write(asked);
            const std::string answer = board.read(5ms);
            if (!answer.empty() && write(line, answer.data(), answer.size()) < 0)
                return;
        }
    };
}

TEST(HostToolPresets, ASettingTheBoardKeepsOtherwiseIsNamedWithExit3) {
    ScratchDir d;
    const std::string file = (d.path() / "p.json").string();
    std::ofstream(file) << R"({"format": "c812-preset", "version": 1,
                               "channels": {"1": {"brightness-r": -10, "contrast-r": 120}}})";
    host::SimulatedBoard sim({C812A_BINARY, {}, {}, {}});
    test::KeepsItsOwnBrightness kept(sim);
    PtyBoard board(relayed_to(kept));
    ToolRun r = run_tool({"--port", board.path(), "load", file});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("the board kept 1 settings otherwise:\n"
                         "  channel 1 brightness-r: preset -10, board 5"),
              std::string::npos)
        << r.err;
}

TEST(HostToolPresets, ResetAllPutsEveryWritableSettingBackToItsDefault) {
    ToolRun r = run_tool({"--sim", "--json", "set", "brightness-r=5", "layout=sbs", "gamma=6",
                          "--channel", "1", "reset", "--all", "list", "--channel", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    int compared = 0;
    for (const nlohmann::json& s : j["list"]["settings"]) {
        if (s["access"] != "read-write" || s["default"].is_null() || s["name"] == "output-format")
            continue;
        EXPECT_EQ(s["value"], s["default"]) << s["name"];
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

} // namespace
} // namespace c812::e2e
