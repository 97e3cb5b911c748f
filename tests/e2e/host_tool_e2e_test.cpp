// c812ctl as a person or a script runs it: against C812A --sim on a
// pseudo-terminal that the tool starts, against a board on one end of a
// socat pair of pseudo-terminals by device path (raw, and in the normal
// mode a getty leaves), and against fake boards that stop acknowledging an
// upload or chatter without ever answering.
#include "e2e/program_runner.h"
#include "support/debian_package.h"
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

// Runs c812ctl with args; its standard error goes to a pseudo-terminal when
// err_on_terminal is set, so the tool takes it for a person's terminal.
ToolRun run_tool(std::vector<std::string> args, bool err_on_terminal = false) {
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
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_fds[1], 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_fds[1]);
    ToolRun run;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    auto deadline = std::chrono::steady_clock::now() + 60s;
    int open_fds = 2;
    while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // A terminal reports EIO once the tool is gone.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    if (open_fds > 0)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    for (pollfd& f : fds) {
        if (f.fd >= 0)
            close(f.fd);
    }
    run.status = open_fds == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A scratch directory removed with the object.
class ScratchDir {
  public:
    ScratchDir() : path_(test::make_scratch_dir("c812ctl-e2e")) {}
    ~ScratchDir() {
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
};

INSTANTIATE_TEST_SUITE_P(Cases, HostToolMessages, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 10 22 2 00000FF6"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "W 05 22 2 00000FF6"), 0);
}

TEST(HostToolOnSimulatedBoard, AValueOutOfRangeIsRefusedWithItsRangeAndNothingSent) {
    ScratchDir d;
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
    ToolRun r =
        run_tool({"--sim", "set", "layout=sbs", "output-format=1280x720p60", "--output", "2", "get",
                  "layout", "output-format", "timing-htotal", "timing-vactive", "--output", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "layout: sbs\noutput-format: 4 (1280x720p60)\ntiming-htotal: 1650 px\n"
                     "timing-vactive: 720 lines\n");
    r = run_tool({"--sim", "set", "layout=pip", "get", "layout"});
    EXPECT_EQ(r.out, "layout: pip\n") << r.err;
}

// The shipped table's fields as the link carries them: the line count in
// tenths and the pixel clock in hundredths, truncated.
std::vector<std::string> expected_row(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        f.push_back(field);
    auto truncated = [](const std::string& text, int scale) {
        long v = static_cast<long>(std::stod(text) * scale + 1e-6);
        std::ostringstream out;
        if (v % scale == 0)
            out << v / scale;
        else if (scale == 100 && v % 10 == 0)
            out << v / scale << "." << (v % scale) / 10;
        else
            out << v / scale << "." << (scale == 100 && v % scale < 10 ? "0" : "") << v % scale;
        return out.str();
    };
    // ID, name, HTOTAL, VTOTAL, COL3, ACT_HW, ACT_VW, COL9, FV, ACT_HST, ACT_VST,
    // HS_W, VS_W, HS_POL, VS_POL, PCLK, IFORMAT, COLOR_SPEC, SF24, SCAN_MODE
    return {f[0],  f[4],  truncated(f[1], 10),
            f[3],  f[7],  f[8],
            f[9],  f[10], f[12],
            f[13], f[14], f[15],
            f[16], f[17], truncated(f[18], 100),
            f[19], f[20], f[21],
            f[22]};
}

TEST(HostToolOnSimulatedBoard, FormatsReadsBackTheShippedTableRowByRow) {
    ToolRun r = run_tool({"--sim", "formats", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::stringstream got(r.out);
    std::ifstream shipped(C812_MODE_TABLE);
    std::string got_line;
    std::string shipped_line;
    std::getline(got, got_line);
    EXPECT_EQ(got_line, "ID,NAME,HTOTAL,VTOTAL,COL3,ACT_HW,ACT_VW,COL9,FV,ACT_HST,ACT_VST,HS_W,"
                        "VS_W,HS_POL,VS_POL,PCLK,IFORMAT,COLOR_SPEC,SF24,SCAN_MODE");
    std::getline(shipped, shipped_line);
    int rows = 0;
    while (std::getline(shipped, shipped_line)) {
        ASSERT_TRUE(std::getline(got, got_line)) << "row " << rows << " missing";
        std::vector<std::string> fields;
        std::stringstream in(got_line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 20u) << got_line;
        fields.erase(fields.begin() + 1); // the name, derived from the fields
        std::vector<std::string> expected = expected_row(shipped_line);
        // The board marks the rows it identified on its inputs.
        if (rows == mode_row("1920x1080p60") || rows == mode_row("1280x720p60"))
            expected[15] = "1";
        EXPECT_EQ(fields, expected) << shipped_line;
        ++rows;
    }
    EXPECT_FALSE(std::getline(got, got_line)) << "rows beyond the table: " << got_line;
    EXPECT_EQ(rows, 78);
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Takes the upload command (if take_command) and the first blocks, then
// falls silent.
PtyBoard::Serve silent_after_blocks(int blocks, bool take_command = true) {
    return [blocks, take_command](int line, const std::atomic<bool>& stop) {
        auto ack = [line] {
            const char text[] = ":FRVC06\r\n";
            return write(line, text, sizeof text - 1) > 0;
        };
        std::string seen;
        bool in_upload = false;
        std::size_t block_bytes = 0;
        int acked = 0;
        while (!stop) {
            pollfd p{line, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = read(line, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            if (!in_upload) {
                seen.append(buffer, static_cast<std::size_t>(n));
                std::size_t end = seen.find('\n');
                if (end != std::string::npos && seen.rfind(":TOVC02000000", 0) == 0) {
                    in_upload = seen.substr(13, 2) == "9A";
                    if (in_upload && take_command && !ack())
                        return;
                    block_bytes = seen.size() - end - 1;
                    seen.clear();
                }
            } else {
                block_bytes += static_cast<std::size_t>(n);
            }
            while (in_upload && block_bytes >= 1024) {
                block_bytes -= 1024;
                if (acked++ < blocks && !ack())
                    return;
            }
        }
    };
}

// Prints a log line every few milliseconds and never answers.
void chatter(int line, const std::atomic<bool>& stop) {
    const char text[] = "Set System Param\r\n";
    while (!stop) {
        pollfd p{line, POLLIN, 0};
        char buffer[4096];
        if (poll(&p, 1, 20) > 0 && read(line, buffer, sizeof buffer) < 0)
            break;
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

TEST_P(SocatPair, TheLineIsTheToolsAloneWhileItRuns) {
    const std::string port = host_end.string();
    int fd = open(port.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ToolRun r = run_tool({"--port", port, "version"});
    close(fd);
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(LineModes, SocatPair, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Raw" : "Normal"; });

TEST(HostToolDevice, AMissingPortIsNoDevice) {
    ToolRun r = run_tool({"--port", "/dev/c812-no-such-port", "version"});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("/dev/c812-no-such-port"), std::string::npos);
}

} // namespace
} // namespace c812::e2e
