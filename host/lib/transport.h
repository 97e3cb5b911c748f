// The line to the board: a serial port, or a simulated board started on a
// pseudo-terminal. Only this module touches file descriptors and termios.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace c812::host {

// The device cannot be opened or used.
class DeviceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Transport {
  public:
    virtual ~Transport() = default;
    virtual void write(std::string_view bytes) = 0;
    // Waits at most timeout for bytes and returns what arrived; empty when
    // nothing came in time.
    virtual std::string read(std::chrono::milliseconds timeout) = 0;
};

// The simulated board's program ended; the message is what it said on
// standard error (its own reason, such as a bad board file).
class BoardProgramEnded : public DeviceError {
  public:
    BoardProgramEnded(const std::string& message, int exit_status)
        : DeviceError(message), exit_status_(exit_status) {}
    // The program's exit status; -1 when a signal ended it.
    int exit_status() const { return exit_status_; }

  private:
    int exit_status_;
};

// A terminal file descriptor owned by the object.
class TerminalLine : public Transport {
  public:
    ~TerminalLine() override;
    void write(std::string_view bytes) override;
    std::string read(std::chrono::milliseconds timeout) override;

  protected:
    TerminalLine() = default;
    int fd_ = -1;
};

// A serial port (or the far end of a pseudo-terminal pair) by device path,
// for this process alone: refused while another process has it open (named
// in the DeviceError), then held with TIOCEXCL and an advisory lock; raw
// 8N1 at baud, without flow control; what was pending on it is discarded.
class SerialPort : public TerminalLine {
  public:
    SerialPort(const std::string& path, int baud);
};

// The baud rates SerialPort takes, in increasing order.
std::span<const int> supported_baud_rates();

struct SimulatedBoardOptions {
    std::filesystem::path program;    // the C812A executable
    std::filesystem::path board_file; // empty: the default simulated board
    std::filesystem::path work_dir;   // empty: a temporary directory, removed at the end
    std::filesystem::path trace_file; // empty: no trace
};

// C812A --sim on a pseudo-terminal, in a working directory that holds the
// mode table found beside the program. Ended with "quit" when destroyed.
// The pseudo-terminal keeps its normal output processing (as a getty leaves
// a board's console), so the board's line ends arrive as CR CR LF.
class SimulatedBoard : public TerminalLine {
  public:
    explicit SimulatedBoard(const SimulatedBoardOptions& options);
    ~SimulatedBoard() override;
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Throws BoardProgramEnded once the program has gone.
    std::string read(std::chrono::milliseconds timeout) override;
    const std::filesystem::path& work_dir() const { return work_dir_; }

  private:
    // Keeps the end of what the program wrote on standard error, so that
    // its pipe never fills.
    void drain_errors();
    [[noreturn]] void ended();

    pid_t pid_ = -1;
    int errors_fd_ = -1;
    std::string errors_;
    std::filesystem::path work_dir_;
    bool remove_work_dir_ = false;
};

// C812A beside the running executable, else the first one on PATH.
std::filesystem::path find_board_program();

} // namespace c812::host
