// Runs the built C812A as a host would: in a scratch working directory with
// the mode table, talking over a pipe pair or a pseudo-terminal; its standard
// error is gathered apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace c812::e2e {

// The bound of the slowest waits (a whole session, a full-HD capture under
// the sanitizers): below the default test preset's timeout (120 s), so a
// hang fails with the program's output instead of being killed by ctest.
inline constexpr std::chrono::seconds kLongestWait{100};

// Terminal: a pseudo-terminal that is the program's controlling terminal, so
// that its host side closing sends the program SIGHUP. DetachedTerminal: one
// that is not (as a host tool's or socat's may be): its host side closing
// sends no signal.
enum class Line { Pipe, Terminal, DetachedTerminal };

// A host's whole session, on the pipe before the program starts. The loop
// takes one line a pass as it looks for them, so with --fast-clock the run is
// the same on every machine however fast or loaded; end it with "quit".
struct WholeSession {
    std::vector<std::string> lines;
};

class ProgramRunner {
  public:
    // Extra arguments follow "--home=<scratch>/home".
    ProgramRunner(std::vector<std::string> args, Line line = Line::Pipe);
    // Runs in the scratch directory an earlier runner kept (keep_dir), as it left it.
    ProgramRunner(std::vector<std::string> args, Line line, std::filesystem::path dir);
    // On a pipe that already holds the session.
    ProgramRunner(std::vector<std::string> args, const WholeSession& session);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // A line, with its line feed added.
    void send(const std::string& line);
    // Bytes as given (a control character on the terminal, a piece of a line).
    void send_raw(const std::string& bytes);
    // End of input: the host closes its end of a pipe.
    void close_input();
    // The host closes its side of the terminal (it is gone).
    void close_terminal();
    // The scratch directory outlives this runner; the caller removes it.
    void keep_dir() { keep_dir_ = true; }
    // How often text appears in the output gathered so far.
    std::size_t count(const std::string& text) const;
    // Reads until text appears at least n times; false on timeout or end.
    bool wait_for_count(const std::string& text, std::size_t n,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Reads until text appears in the output gathered so far (from the start);
    // returns false on timeout or when the program ended without it.
    bool wait_for(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends a frame and returns the next new ":FRVC06" reply line after it.
    std::string query(const std::string& frame);
    const std::string& output() const { return output_; }
    // What the program wrote on standard error so far.
    const std::string& errors() const { return errors_; }
    pid_t pid() const { return pid_; }
    // Waits for the program to end; its exit status, -1 on timeout.
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Terminal attributes of the line the program runs on (Terminal only).
    termios terminal_attributes() const;

  private:
    bool read_some(std::chrono::milliseconds timeout);
    void start(std::vector<std::string> args, const std::string& session = {});

    std::filesystem::path dir_;
    Line line_;
    pid_t pid_ = -1;
    int to_program_ = -1;
    int from_program_ = -1;
    int terminal_ = -1; // the terminal's program side, kept open to read its attributes
    int from_errors_ = -1;
    std::string output_;
    std::string errors_;
    std::size_t consumed_ = 0;
    bool ended_ = false;
    bool eof_ = false;
    bool keep_dir_ = false;
    int status_ = -1;
};

// The argument vector of command (the program first) for execv, pointing
// into command. Made before fork: the child of a test that runs threads must
// not allocate.
std::vector<char*> exec_argv(std::vector<std::string>& command);

// A file with the given text in the temporary directory, removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::string& text);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
// Row index of the shipped mode table whose name is given, -1 if none.
int mode_row(const std::string& name);
// ":TOVC0200" and the eight bytes in hexadecimal.
std::string frame(int b0, int b1, int b2, int b3, int b4, int b5, int b6, int b7);
std::string frame(int group, int function, int b4 = 0, int b5 = 0, int b6 = 0);
// Data replies in the word and indexed layouts.
std::string word_reply(int value);
std::string indexed_reply(int b4, int value);
// The bytes of a file; empty when it cannot be read.
std::string file_of(const std::filesystem::path& path);
// Lines that move program time on by at least us without restarting the
// input-check timer, so that its ticks and the board's timeline events fall
// among them: bank dumps of the register console, 128 requests each.
std::vector<std::string> program_time_lines(std::int64_t us);
// The parts' lines one after the other.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts);
// The lines of a file the program wrote (its trace).
std::vector<std::string> lines_of(const std::filesystem::path& path);

// Number of picture builds in a trace; every build ends its group and then
// waits for an output frame (checked as it counts).
int count_bracketed_builds(const std::vector<std::string>& trace);

} // namespace c812::e2e
