#pragma once
// What every subcommand of c812ctl shares: the global options, the one
// connection to the board, the plan of steps, and the helpers that parse
// selections, numbers and setting names the same way for all of them.
#include "board_control.h"
#include "board_report.h"
#include "setting_values.h"
#include "six_axis.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    // Ends the connection and opens it anew with the same options (a new
    // simulated board, the serial port again).
    BoardControl& reopen() {
        control_.reset();
        link_.reset();
        transport_.reset();
        return board();
    }
    // The simulated board's working directory; empty for a real board.
    std::filesystem::path sim_dir() const {
        const auto* board = dynamic_cast<const SimulatedBoard*>(transport_.get());
        return board != nullptr ? board->work_dir() : std::filesystem::path();
    }
    // The six-axis sets sent during this invocation, by channel: the board
    // keeps no copy, so a save takes them from here.
    std::map<int, SixAxisSet> six_axis_sent;

  private:
    const GlobalOptions& options_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<BoardLink> link_;
    std::unique_ptr<BoardControl> control_;
};

// What one subcommand does once the board is reached; its JSON result.
using Step = std::function<ordered_json(Connection&)>;

// What one occurrence of a subcommand was given, read as soon as it is
// parsed: the subcommand may come again further on with other values.
class Given {
  public:
    explicit Given(const CLI::App& sub);
    // An option's or a single positional's value; when not given, its
    // default or "".
    std::string value(const std::string& name) const;
    // Every value of a positional that takes several.
    std::vector<std::string> values(const std::string& name) const;
    bool has(const std::string& name) const;
    // The values of its single positionals in their order, "" where left out.
    const std::vector<std::string>& positionals() const { return positionals_; }
    // Its own --channel and --output, for subcommands that take them.
    std::optional<int> channel;
    std::optional<int> output;

  private:
    std::map<std::string, std::vector<std::string>> values_;
    std::map<std::string, std::string> defaults_;
    std::vector<std::string> positionals_;
};

// A subcommand given on the command line: its key in the JSON document
// ("reg read" nests as reg, read), what it was given, and how to make its
// step once the whole line is parsed, refusing a bad value before the board
// is reached.
struct Planned {
    std::vector<std::string> key;
    Given given;
    std::function<Step(const Given&)> make;
    bool needs_board = true;
};

struct Tool {
    CLI::App app{"Controls the C812A board over its command line: named settings, status, the "
                 "mode table, registers, I2C devices and uploads."};
    GlobalOptions o;
    CLI::Option* channel = nullptr; // the global --channel and --output
    CLI::Option* output = nullptr;
    CLI::Option* sim = nullptr;
    std::vector<Planned> planned;
};

// text as a number in lo..hi, else a refusal naming what.
long number(const std::string& text, long lo, long hi, const std::string& what);
const Setting& setting_named(const std::string& name);
// Gives sub its own --channel and --output.
void selection_options(CLI::App* sub);
// The channel and output a subcommand works on: its own; else the one given
// before the subcommands; else, as v4l2-ctl takes one device for the whole
// invocation, the one the other subcommands were given, when they agree;
// else the default.
Selection selection(const Tool& t, const Given& g);
// Single positionals, the first required ones. A word that names a
// subcommand ends the optional ones and starts that subcommand.
void positionals(const Tool& t, CLI::App* sub, const std::vector<std::string>& names,
                 std::size_t required);
// A positional of one or more words (none when not required), up to the
// next subcommand.
void list_positional(const Tool& t, CLI::App* sub, const std::string& name, const std::string& help,
                     bool required = true);
// Once an occurrence of sub is parsed, queues it under key; its step is made
// with make once the whole line is parsed.
void plan(Tool& t, CLI::App* sub, std::vector<std::string> key,
          std::function<Step(const Given&)> make, bool needs_board = true);
// Makes sub a group of subcommands (reg read, reg write, ...) that may come
// again with another of them.
void subcommand_group(CLI::App* sub);
// "Settings: a b c" for a subcommand's help.
std::string setting_names();

} // namespace c812::host
