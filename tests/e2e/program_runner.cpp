#include "e2e/program_runner.h"

#include "sim/board_file.h"
#include "support/build_marker.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace c812::e2e {

std::vector<char*> exec_argv(std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    // execv finds the end of the list by this null pointer. The other entries point at the
    // strings' own buffers, so command must stay alive and unchanged until execv has run.
    argv.push_back(nullptr);
    return argv;
}

namespace {

using test::kBuildMarker;

std::filesystem::path fresh_work_dir() {
    std::filesystem::path dir = test::make_scratch_dir("c812-e2e");
    std::filesystem::copy_file(C812_MODE_TABLE, dir / "ORVANTA_SigModeTBL.csv");
    std::filesystem::create_directory(dir / "home");
    return dir;
}

// Writes the whole text into the empty pipe without blocking: the program is
// not reading yet. The pipe is enlarged for a long session.
void fill_pipe(int fd, const std::string& text) {
    if (text.empty())
        return;
    constexpr std::size_t kDefaultPipeBytes = 65536;
    if (text.size() > kDefaultPipeBytes)
        fcntl(fd, F_SETPIPE_SZ, static_cast<int>(text.size()));
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ssize_t n = write(fd, text.data(), text.size());
    fcntl(fd, F_SETFL, flags);
    if (n != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the session does not fit in the pipe");
}

} // namespace

ProgramRunner::ProgramRunner(std::vector<std::string> args, Line line)
    : dir_(fresh_work_dir()), line_(line) {
    start(std::move(args));
}

ProgramRunner::ProgramRunner(std::vector<std::string> args, const WholeSession& session)
    : dir_(fresh_work_dir()), line_(Line::Pipe) {
    std::string text;
    for (const std::string& line : session.lines)
        text += line + "\n";
    start(std::move(args), text);
}

// Copies no mode table and creates no home directory, because both are expected in dir already.
ProgramRunner::ProgramRunner(std::vector<std::string> args, Line line, std::filesystem::path dir)
    : dir_(std::move(dir)), line_(line) {
    start(std::move(args));
}

void ProgramRunner::start(std::vector<std::string> args, const std::string& session) {
    const Line line = line_;
    args.insert(args.begin(), {C812A_BINARY, "--home=" + (dir_ / "home").string()});
    std::vector<char*> argv = exec_argv(args);

    int child_in = -1;
    int child_out = -1;
    int error_pipe[2];
    if (pipe(error_pipe) != 0)
        throw std::runtime_error("pipe failed");
    from_errors_ = error_pipe[0];
    if (line == Line::Pipe) {
        int in_pipe[2];
        int out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
            throw std::runtime_error("pipe failed");
        child_in = in_pipe[0];
        to_program_ = in_pipe[1];
        fill_pipe(to_program_, session);
        from_program_ = out_pipe[0];
        child_out = out_pipe[1];
    } else {
        int master = -1;
        if (openpty(&master, &terminal_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        to_program_ = from_program_ = master;
        child_in = child_out = terminal_;
    }

    pid_ = fork();
    if (pid_ == 0) {
        if (line != Line::Pipe)
            setsid();
        if (line == Line::Terminal)
            ioctl(child_in, TIOCSCTTY, 0);
        dup2(child_in, 0);
        dup2(child_out, 1);
        dup2(error_pipe[1], 2);
        // Only the program's own ends stay open, so that the host closing its end is seen.
        close(to_program_);
        if (from_program_ != to_program_)
            close(from_program_);
        close(child_in);
        if (child_out != child_in)
            close(child_out);
        if (chdir(dir_.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(error_pipe[1]);
    if (line == Line::Pipe) {
        close(child_in);
        close(child_out);
    }
}

ProgramRunner::~ProgramRunner() {
    // Kills only a child that wait_exit has not reaped, since the pid of a reaped one may already
    // belong to another process.
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (to_program_ >= 0)
        close(to_program_);
    if (from_program_ >= 0 && from_program_ != to_program_)
        close(from_program_);
    if (terminal_ >= 0)
        close(terminal_);
    close(from_errors_);
    std::error_code ec;
    if (!keep_dir_)
        std::filesystem::remove_all(dir_, ec);
}

void ProgramRunner::send(const std::string& line) {
    send_raw(line + "\n");
}

void ProgramRunner::close_input() {
    // Does nothing on a terminal, where the same descriptor still carries the output. The -1 keeps
    // the destructor from closing the pipe end a second time.
    if (line_ == Line::Pipe && to_program_ >= 0) {
        close(to_program_);
        to_program_ = -1;
    }
}

void ProgramRunner::close_terminal() {
    if (line_ != Line::Pipe && to_program_ >= 0) {
        close(to_program_);
        to_program_ = from_program_ = -1;
    }
}

std::size_t ProgramRunner::count(const std::string& text) const {
    std::size_t n = 0;
    // Moves on by the whole length after each hit, so occurrences do not overlap: "aa" counts once
    // in "aaa".
    for (std::size_t at = output_.find(text); at != std::string::npos;
         at = output_.find(text, at + text.size()))
        ++n;
    return n;
}

bool ProgramRunner::wait_for_count(const std::string& text, std::size_t n,
                                   std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count is checked before the end or the deadline, so text gathered earlier satisfies the
    // wait even after the program has ended.
    while (count(text) < n) {
        if (eof_ || std::chrono::steady_clock::now() >= deadline)
            return false;
        read_some(std::chrono::milliseconds(100));
    }
    return true;
}

void ProgramRunner::send_raw(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the text, so the loop goes on from done; a call
        // interrupted by a signal is repeated.
        ssize_t n = write(to_program_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

bool ProgramRunner::read_some(std::chrono::milliseconds timeout) {
    // Both streams are polled together, because a program blocked on a full standard error pipe
    // would stop answering on standard output.
    pollfd p[2] = {{from_program_, POLLIN, 0}, {from_errors_, POLLIN, 0}};
    if (poll(p, 2, static_cast<int>(timeout.count())) <= 0)
        return false;
    char buffer[4096];
    if (p[1].revents & POLLIN) {
        ssize_t n = read(from_errors_, buffer, sizeof buffer);
        if (n > 0)
            errors_.append(buffer, static_cast<std::size_t>(n));
    }
    // A closed pipe can report a hang-up without POLLIN, and only a read then shows the end, so
    // those events go on to the read as well. With nothing on standard output, the result tells
    // whether standard error had data.
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        return p[1].revents & POLLIN;
    ssize_t n = read(from_program_, buffer, sizeof buffer);
    if (n <= 0) {
        // End of output (a terminal reports EIO once the program is gone).
        eof_ = !(n < 0 && errno == EINTR);
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool ProgramRunner::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        if (eof_ || std::chrono::steady_clock::now() >= deadline)
            return false;
        // Short slices let the loop look at eof_ and the deadline again even when the program
        // stays silent.
        read_some(std::chrono::milliseconds(100));
    }
    return true;
}

std::string ProgramRunner::query(const std::string& frame_text) {
    // Starting the search at the present end of the buffer keeps a reply gathered earlier from
    // being taken for this one.
    consumed_ = output_.size();
    send(frame_text);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!eof_ && std::chrono::steady_clock::now() < deadline) {
        std::size_t at = output_.find(":FRVC06", consumed_);
        if (at != std::string::npos) {
            std::size_t end = output_.find('\n', at);
            // A reply may arrive in pieces. Without its line feed it is left in the buffer and
            // searched again after the next read.
            if (end != std::string::npos) {
                consumed_ = end + 1;
                std::string reply = output_.substr(at, end - at);
                // A terminal turns the line feed into "\r\n"; dropping the carriage return lets
                // tests compare the same text on both kinds of line.
                if (!reply.empty() && reply.back() == '\r')
                    reply.pop_back();
                return reply;
            }
        }
        read_some(std::chrono::milliseconds(200));
    }
    // An empty string means the program ended or 20 s passed without a complete reply.
    return {};
}

int ProgramRunner::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Keeps reading while it waits, as a program blocked on a full pipe could never exit.
        read_some(std::chrono::milliseconds(50));
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            ended_ = true;
            // Collects what was still in the pipes at exit, so that output() and errors() hold the
            // last lines too.
            while (read_some(std::chrono::milliseconds(50))) {
            }
            // A program ended by a signal gives -1, the same value as a timeout.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return status_;
        }
    }
    return -1;
}

termios ProgramRunner::terminal_attributes() const {
    termios t{};
    tcgetattr(terminal_, &t);
    return t;
}

TempFile::TempFile(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "c812-board-XXXXXX").string();
    // mkstemp replaces the six X characters in place, so pattern holds the real file name
    // afterwards.
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    path_ = pattern;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a program is given its path.
    std::ofstream(path_) << text;
}

TempFile::~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

int mode_row(const std::string& name) {
    std::ifstream in(C812_MODE_TABLE);
    std::string line;
    // Drops the heading line, so row 0 is the second line of the file.
    std::getline(in, line);
    for (int row = 0; std::getline(in, line); ++row) {
        std::stringstream fields(line);
        std::string field;
        for (int column = 0; std::getline(fields, field, ',') && column <= 6; ++column) {
            // The name is the seventh comma-separated field, and the whole field must match.
            if (column == 6 && field == name)
                return row;
        }
    }
    return -1;
}

std::string frame(int b0, int b1, int b2, int b3, int b4, int b5, int b6, int b7) {
    char text[32];
    std::snprintf(text, sizeof text, ":TOVC0200%02X%02X%02X%02X%02X%02X%02X%02X", b0, b1, b2, b3,
                  b4, b5, b6, b7);
    return text;
}

// Group and function are bytes 2 and 3, so frame(0x6B, 8, 1) gives ":TOVC020000006B0801000000".
std::string frame(int group, int function, int b4, int b5, int b6) {
    return frame(0, 0, group, function, b4, b5, b6, 0);
}

std::string word_reply(int value) {
    char text[32];
    // The low byte goes first: 6000 (0x1770) becomes ":FRVC0601701700". The masks turn -1 into
    // "ffff".
    std::snprintf(text, sizeof text, ":FRVC0601%02x%02x00", value & 0xFF, (value >> 8) & 0xFF);
    return text;
}

std::string indexed_reply(int b4, int value) {
    char text[32];
    std::snprintf(text, sizeof text, ":FRVC0601%02x%02x%02x", b4, value & 0xFF,
                  (value >> 8) & 0xFF);
    return text;
}

std::string file_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> program_time_lines(std::int64_t us) {
    constexpr std::int64_t kDumpUs = 128 * sim::kDefaultRequestUs;
    return std::vector<std::string>(static_cast<std::size_t>((us + kDumpUs - 1) / kDumpUs),
                                    "read C812A BANK23");
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty list, not an error.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

namespace {
// The update-control writes around a picture build, and the output-frame wait after it.
constexpr const char* kBuildEnd = "W 00 04 2 00001D49";
constexpr const char* kFrameWait = "W 17 74 4 000000F4";
} // namespace

int count_bracketed_builds(const std::vector<std::string>& trace) {
    int builds = 0;
    bool open = false;
    bool waiting_for_frame = false;
    for (const std::string& line : trace) {
        if (line == kBuildMarker) {
            EXPECT_FALSE(open) << "a build began inside another";
            EXPECT_FALSE(waiting_for_frame) << "a build ended without the output-frame wait";
            open = true;
            ++builds;
        } else if (line == kBuildEnd && open) {
            open = false;
            waiting_for_frame = true;
        } else if (line == kFrameWait) {
            waiting_for_frame = false;
        }
    }
    EXPECT_FALSE(open);
    EXPECT_FALSE(waiting_for_frame);
    return builds;
}

} // namespace c812::e2e
