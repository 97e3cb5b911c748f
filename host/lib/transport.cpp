#include "transport.h"

#include "port_holders.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace c812::host {
namespace {

constexpr char kModeTable[] = "ORVANTA_SigModeTBL.csv";

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

constexpr int kBauds[] = {1200,  2400,   4800,   9600,   19200, 38400,
                          57600, 115200, 230400, 460800, 921600};
constexpr speed_t kSpeeds[] = {B1200,  B2400,   B4800,   B9600,   B19200, B38400,
                               B57600, B115200, B230400, B460800, B921600};
static_assert(std::size(kBauds) == std::size(kSpeeds));

speed_t speed_of(int baud) {
    for (std::size_t i = 0; i < std::size(kBauds); ++i) {
        if (kBauds[i] == baud)
            return kSpeeds[i];
    }
    throw DeviceError("unsupported baud rate " + std::to_string(baud));
}

// What the simulated board said last on standard error; enough for its reason.
constexpr std::size_t kErrorTail = 4096;

std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "c812ctl-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw DeviceError(
            system_error("cannot create a working directory for the simulated board"));
    return pattern;
}

} // namespace

TerminalLine::~TerminalLine() {
    if (fd_ >= 0)
        close(fd_);
}

void TerminalLine::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        if (n <= 0)
            throw DeviceError(system_error("write to the board failed"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string TerminalLine::read(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR)
        throw DeviceError(system_error("waiting for the board failed"));
    if (ready <= 0)
        return {};
    std::array<char, 4096> buffer;
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return {};
    // A pseudo-terminal whose other side has gone reports EIO.
    if (n <= 0)
        throw DeviceError(n == 0 ? std::string("the board closed the line")
                                 : system_error("the line to the board is gone"));
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::span<const int> supported_baud_rates() {
    return kBauds;
}

SerialPort::SerialPort(const std::string& path, int baud) {
    speed_t speed = speed_of(baud);
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw DeviceError(system_error("cannot open " + path));
    // Another reader on this end would take the board's replies.
    if (std::vector<PortHolder> others = port_holders(path); !others.empty()) {
        std::string names;
        for (const PortHolder& h : others)
            names += (names.empty() ? "" : ", ") + h.name + " (pid " + std::to_string(h.pid) + ")";
        throw DeviceError(path + " is in use by another program: " + names);
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
        throw DeviceError(path + " is in use by another program");
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        throw DeviceError(path + " is not a serial port");
    if (ioctl(fd_, TIOCEXCL) != 0)
        throw DeviceError(system_error("cannot get exclusive access to " + path));
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        throw DeviceError(system_error("cannot set up " + path));
    tcflush(fd_, TCIOFLUSH);
}

SimulatedBoard::SimulatedBoard(const SimulatedBoardOptions& o) {
    if (o.program.empty() || !std::filesystem::exists(o.program))
        throw DeviceError("cannot find the board program C812A (give it with --board-program)");
    std::filesystem::path table = o.program.parent_path() / kModeTable;
    if (!std::filesystem::exists(table))
        throw DeviceError("no " + std::string(kModeTable) + " beside " + o.program.string());
    work_dir_ = o.work_dir.empty() ? make_temp_dir() : std::filesystem::absolute(o.work_dir);
    remove_work_dir_ = o.work_dir.empty();
    std::error_code ec;
    std::filesystem::create_directories(work_dir_ / "home", ec);
    if (!std::filesystem::exists(work_dir_ / kModeTable))
        std::filesystem::copy_file(table, work_dir_ / kModeTable, ec);
    if (ec)
        throw DeviceError("cannot prepare " + work_dir_.string() + ": " + ec.message());

    // The program starts in the working directory: every path is absolute.
    std::vector<std::string> args = {
        std::filesystem::absolute(o.program).string(),
        o.board_file.empty() ? std::string("--sim")
                             : "--sim=" + std::filesystem::absolute(o.board_file).string(),
        "--fast-clock", "--idle-sleep-us=200", "--home=" + (work_dir_ / "home").string()};
    if (!o.trace_file.empty())
        args.push_back("--trace=" + std::filesystem::absolute(o.trace_file).string());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int board_side = -1;
    if (openpty(&fd_, &board_side, nullptr, nullptr, nullptr) != 0)
        throw DeviceError(system_error("cannot open a pseudo-terminal"));
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(board_side);
        throw DeviceError(system_error("cannot open a pipe for the simulated board"));
    }
    errors_fd_ = errors[0];
    fcntl(errors_fd_, F_SETFL, O_NONBLOCK);
    pid_ = fork();
    if (pid_ < 0) {
        close(board_side);
        close(errors[1]);
        throw DeviceError(system_error("cannot start the simulated board"));
    }
    if (pid_ == 0) {
        setsid();
        ioctl(board_side, TIOCSCTTY, 0);
        dup2(board_side, 0);
        dup2(board_side, 1);
        dup2(errors[1], 2);
        if (chdir(work_dir_.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(board_side);
    close(errors[1]);
}

void SimulatedBoard::drain_errors() {
    std::array<char, 4096> buffer;
    ssize_t n;
    while ((n = ::read(errors_fd_, buffer.data(), buffer.size())) > 0) {
        errors_.append(buffer.data(), static_cast<std::size_t>(n));
        if (errors_.size() > kErrorTail)
            errors_.erase(0, errors_.size() - kErrorTail);
    }
}

void SimulatedBoard::ended() {
    // The line reports its end as the program exits; a short bounded wait
    // collects its status.
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 100 && !reaped; ++i) {
        reaped = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!reaped)
            usleep(10000);
    }
    drain_errors();
    const int code = reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (reaped)
        pid_ = -1;
    std::string message = errors_;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    if (message.empty())
        message = code == 127
                      ? "cannot run the board program"
                      : "the simulated board ended (exit status " + std::to_string(code) + ")";
    throw BoardProgramEnded(message, code);
}

std::string SimulatedBoard::read(std::chrono::milliseconds timeout) {
    drain_errors();
    try {
        return TerminalLine::read(timeout);
    } catch (const DeviceError&) {
        ended();
    }
}

SimulatedBoard::~SimulatedBoard() {
    if (pid_ > 0) {
        try {
            write("quit\n");
        } catch (const DeviceError&) {
        }
        // Bounded: a board that does not end in time is stopped.
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            // Whatever the board still prints is read away so that it can end.
            try {
                TerminalLine::read(std::chrono::milliseconds(10));
            } catch (const DeviceError&) {
            }
            drain_errors();
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (errors_fd_ >= 0)
        close(errors_fd_);
    if (remove_work_dir_) {
        std::error_code ec;
        std::filesystem::remove_all(work_dir_, ec);
    }
}

std::filesystem::path find_board_program() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && std::filesystem::exists(self.parent_path() / "C812A"))
        return self.parent_path() / "C812A";
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "C812A";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    }
    return {};
}

} // namespace c812::host
