// What the tool's command line accepts, read back from its parser, so that
// the manual page and the shell completions cannot miss an option or a
// subcommand. The build prints both through a hidden option of the tool.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace c812::host {

struct CliOption {
    std::vector<std::string> names; // "--port", "-h"
    std::string value;              // placeholder of the value; empty for a flag
    bool value_optional = false;    // --sim or --sim=BOARD
    std::string help;
    std::string default_value;
    std::optional<std::pair<long, long>> range; // from a range check
    std::vector<std::string> choices;           // from a check that names them: {a,b,c}
};

struct CliPositional {
    std::string name;
    bool required = false;
    bool repeats = false;
};

struct CliCommand {
    std::string name; // "" for the tool itself
    std::string help;
    std::vector<CliOption> options;
    std::vector<CliPositional> positionals;
    std::vector<CliCommand> subcommands;
    bool needs_subcommand = false;
    bool fallthrough = false; // also takes the options of the command it belongs to
};

// Hidden options and subcommands are left out.
CliCommand describe_command_line(const CLI::App& app);

// --generate=man|bash: prints the manual page or the bash completion of app
// (complete as it stands when the command line is parsed) and ends the parse.
// A --mode-table=FILE before it gives the format names the completion offers.
void add_generate_option(CLI::App& app);

} // namespace c812::host
