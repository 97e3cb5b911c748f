// The line to the board: a serial port, or a simulated board started on a
// pseudo-terminal. Only this module touches file descriptors and termios.
#pragma once

#include <chrono>
#include <filesystem>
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
// for this process alone (TIOCEXCL and an advisory lock), raw 8N1 at baud,
// without flow control; what was pending on it is discarded.
class SerialPort : public TerminalLine {
  public:
    SerialPort(const std::string& path, int baud);
};

struct SimulatedBoardOptions {
    std::filesystem::path program;    // the C812A executable
    std::filesystem::path board_file; // empty: the default simulated board
    std::filesystem::path work_dir;   // empty: a temporary directory, removed at the end
    std::filesystem::path trace_file; // empty: no trace
};

// C812A --sim on a pseudo-terminal, in a working directory that holds the
// mode table found beside the program. Ended with "quit" when destroyed.
class SimulatedBoard : public TerminalLine {
  public:
    explicit SimulatedBoard(const SimulatedBoardOptions& options);
    ~SimulatedBoard() override;
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    const std::filesystem::path& work_dir() const { return work_dir_; }

  private:
    pid_t pid_ = -1;
    std::filesystem::path work_dir_;
    bool remove_work_dir_ = false;
};

// C812A beside the running executable, else the first one on PATH.
std::filesystem::path find_board_program();

} // namespace c812::host
