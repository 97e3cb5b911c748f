#pragma once
// What every subcommand of c812ctl shares: the global options, the one
// connection to the board, the plan of steps, and the helpers that parse
// selections, numbers and setting names the same way for all of them.
#include "board_control.h"
#include "command_table.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace c812::host {

using nlohmann::ordered_json;

// A value, file or request the tool or the board does not take.
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A signal ended the tool; status is 128 + its number.
class Interrupted : public std::runtime_error {
  public:
    Interrupted(const std::string& message, int status)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// The command line itself is wrong.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct GlobalOptions {
    std::string port;
    int baud = 115200;
    std::string sim_board; // "" with sim: the default simulated board
    std::string program;
    std::string sim_dir;
    std::string trace;
    int timeout_ms = 5000;
    bool json = false;
    bool sim = false;
    int channel = 0;
    int output = 1;
};

class Connection {
  public:
    explicit Connection(const GlobalOptions& o) : options_(o) {}

    // Reached on the first call: the port opened, or the simulated board started.
    BoardControl& board();
    BoardLink& link() { return board().link(); }
    // The simulated board's working directory; empty for a real board.
    std::filesystem::path sim_dir() const {
        const auto* board = dynamic_cast<const SimulatedBoard*>(transport_.get());
        return board != nullptr ? board->work_dir() : std::filesystem::path();
    }

  private:
    const GlobalOptions& options_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<BoardLink> link_;
    std::unique_ptr<BoardControl> control_;
};

// What one subcommand does once the board is reached; its JSON result.
using Step = std::function<ordered_json(Connection&)>;

// A subcommand given on the command line: its key in the JSON document
// ("reg read" nests as reg, read) and how to make its step once the whole
// line is parsed.
struct Planned {
    std::vector<std::string> key;
    std::function<Step()> make;
};

// --channel and --output of one subcommand.
struct SelectionOptions {
    CLI::Option* channel = nullptr;
    CLI::Option* output = nullptr;
    std::shared_ptr<Selection> value = std::make_shared<Selection>();
};

struct Tool {
    CLI::App app{"Controls the C812A board over its command line: named settings, status, the "
                 "mode table, registers, I2C devices and uploads."};
    GlobalOptions o;
    CLI::Option* channel = nullptr; // the global --channel and --output
    CLI::Option* output = nullptr;
    CLI::Option* sim = nullptr;
    std::vector<SelectionOptions> selections; // of every subcommand that has them
    std::vector<Planned> planned;
    bool reference = false;
    bool queries_only = false;
};

// text as a number in lo..hi, else a refusal naming what.
long number(const std::string& text, long lo, long hi, const std::string& what);
const Setting& setting_named(const std::string& name);
std::string with_unit(const Setting& s, std::string text);
// A setting's value as the tool prints it: with its unit, and a format's name.
std::string text_value(BoardControl& board, const Setting& s, int value);
SelectionOptions selection_options(Tool& t, CLI::App* sub);
// The channel and output a subcommand works on (see selected()).
Selection selection(const Tool& t, const SelectionOptions& s);
std::shared_ptr<std::vector<std::string>>
positionals(CLI::App* sub, const std::vector<std::string>& names, std::size_t required);
// Once sub is parsed, its step is made from make and queued under key.
void plan(Tool& t, CLI::App* sub, std::vector<std::string> key, std::function<Step()> make);
// "Settings: a b c" for a subcommand's help.
std::string setting_names();

} // namespace c812::host
