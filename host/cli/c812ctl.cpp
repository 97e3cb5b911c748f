// c812ctl: the host's command-line tool for the board. Every subcommand is
// checked before the board is reached; then they run in the order given
// over one connection. Each subcommand is one add_ function, in the
// *_commands modules by area, listed in kSubcommands; with --json each step
// returns its result and the tool prints them as one document, keyed by
// subcommand.
#include "c812_version.h"
#include "cli_description.h"
#include "colour_commands.h"
#include "exit_status.h"
#include "reference.h"
#include "register_access.h"
#include "register_commands.h"
#include "serve_command.h"
#include "settings_commands.h"
#include "setup_commands.h"
#include "status_commands.h"
#include "tool_context.h"
#include "transport.h"
#include "upload_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace c812::host {
namespace {

void add_reference(Tool& t) {
    auto* sub =
        t.app.add_subcommand("reference", "print the reference of every command the tool knows");
    sub->add_flag("--queries")
        ->description("print the table of queries of docs/protocol.md instead");
    plan(
        t, sub, {"reference"},
        [&t](const Given& g) {
            const bool queries = g.has("--queries");
            return Step([&t, queries](Connection&) {
                const std::string text = queries ? query_table_text() : reference_text();
                if (t.o.json)
                    return ordered_json{{"text", text}};
                std::fputs(text.c_str(), stdout);
                return ordered_json();
            });
        },
        false);
}

// Every subcommand, in the order of the help.
constexpr void (*kSubcommands[])(Tool&) = {
    add_list,   add_get,      add_set,    add_do,      add_six_axis,  add_save, add_load,
    add_diff,   add_reset,    add_status, add_version, add_formats,   add_reg,  add_i2c,
    add_upload, add_snapshot, add_raw,    add_serve,   add_reference,
};

void add_global_options(Tool& t) {
    CLI::App& app = t.app;
    GlobalOptions& o = t.o;
    auto* port = app.add_option("--port", o.port, "serial device of the board (e.g. /dev/ttyUSB0)")
                     ->type_name("DEVICE");
    std::vector<int> bauds(supported_baud_rates().begin(), supported_baud_rates().end());
    std::string baud_list;
    for (int b : bauds)
        baud_list += (baud_list.empty() ? "" : ",") + std::to_string(b);
    app.add_option("--baud", o.baud, "baud rate of --port")
        ->type_name("RATE")
        ->capture_default_str()
        ->check(CLI::Validator(
            [bauds, baud_list](const std::string& text) {
                std::optional<long> v = parse_number(text);
                if (v && std::find(bauds.begin(), bauds.end(), *v) != bauds.end())
                    return std::string();
                return "unsupported baud rate " + text + " (" + baud_list + ")";
            },
            // Read back as the rates to complete (see cli_description).
            "{" + baud_list + "}"));
    auto* sim =
        app.add_option("--sim", o.sim_board,
                       "start C812A --sim on a pseudo-terminal (optionally with a board file)")
            ->type_name("FILE")
            ->expected(0, 1);
    sim->excludes(port);
    t.sim = sim;
    app.add_option("--board-program", o.program, "the C812A executable for --sim")
        ->type_name("FILE");
    app.add_option("--sim-dir", o.sim_dir,
                   "working directory of the simulated board, kept (default: a temporary one)")
        ->type_name("DIR");
    app.add_option("--trace", o.trace, "device trace file of the simulated board")
        ->type_name("FILE");
    app.add_option("--timeout", o.timeout_ms,
                   "milliseconds to wait for each answer, counted from its request")
        ->type_name("MS")
        ->capture_default_str()
        ->check(CLI::Range(1, 600000));
    app.add_flag("--json", o.json, "print the results as one JSON document");
    t.channel =
        app.add_option("--channel", o.channel, "channel 0 or 1 for every subcommand (default 0)")
            ->type_name("CHANNEL")
            ->check(CLI::Range(0, 1));
    t.output =
        app.add_option("--output", o.output, "output 1 or 2 for every subcommand (default 1)")
            ->type_name("OUTPUT")
            ->check(CLI::Range(1, 2));
}

// Puts result under its key, nesting "reg read" as reg, read; a subcommand
// given more than once has the list of its results, in order.
void put(ordered_json& document, const std::vector<std::string>& key, bool repeated,
         ordered_json result) {
    ordered_json* at = &document;
    for (std::size_t i = 0; i + 1 < key.size(); ++i)
        at = &(*at)[key[i]];
    if (repeated)
        (*at)[key.back()].push_back(std::move(result));
    else
        (*at)[key.back()] = std::move(result);
}

// One document, whatever bytes the board or the command line gave: text
// that is not UTF-8 has its bad bytes replaced.
void print_document(const ordered_json& document) {
    std::cout << document.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

int fail(bool json, ordered_json& document, int code, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "c812ctl: %s\n", message.c_str());
    if (json) {
        document["error"] = {{"message", message}, {"exit", code}};
        print_document(document);
    }
    return code;
}

// What the parser stopped at, said as a person would: an unknown option or
// subcommand, or a word the subcommand before it does not take.
std::string parse_error_message(const Tool& t, const CLI::ParseError& e) {
    std::string word;
    if (!t.app.remaining().empty()) {
        word = t.app.remaining().front();
    } else if (t.app.get_subcommands().empty() && !t.o.sim_board.empty()) {
        // --sim takes a word that is no subcommand as its board file.
        std::error_code ec;
        if (!std::filesystem::exists(t.o.sim_board, ec))
            word = t.o.sim_board;
    }
    if (word.rfind('-', 0) == 0 && word.size() > 1)
        return "unknown option '" + word.substr(0, word.find('=')) + "' (see c812ctl --help)";
    if (!word.empty() && t.app.get_subcommands().empty())
        return "unknown subcommand '" + word + "' (see c812ctl --help)";
    if (!word.empty())
        return "'" + word +
               "' is no subcommand, nor taken by the one before it (see c812ctl --help)";
    return std::string(e.what()) + " (see c812ctl --help)";
}

// --help, --version and errors of the command line.
int parse_failed(Tool& t, const CLI::ParseError& e, bool json) {
    ordered_json document = ordered_json::object();
    if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
        dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr) {
        const std::string text = t.app.help();
        if (json)
            print_document({{"help", text}});
        else
            std::fputs(text.c_str(), stdout);
        return kOk;
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
        if (json)
            print_document({{"version", {{"c812ctl", C812_VERSION}}}});
        else
            std::printf("c812ctl %s\n", C812_VERSION);
        return kOk;
    }
    // --generate has written its page.
    if (dynamic_cast<const CLI::Success*>(&e) != nullptr)
        return kOk;
    return fail(json, document, kUsage, parse_error_message(t, e));
}

} // namespace

int run(int argc, char** argv) {
    Tool t;
    t.app.set_version_flag("--version", "c812ctl " C812_VERSION);
    t.app.require_subcommand(1, 0);
    // Options of the tool also after a subcommand; a subcommand's name ends
    // the optional arguments of the one before it.
    t.app.fallthrough();
    t.app.validate_positionals();
    add_global_options(t);
    for (auto add : kSubcommands)
        add(t);
    add_generate_option(t.app);

    try {
        t.app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --json may stand after the word the parser stopped at.
        const bool json = t.o.json || std::any_of(argv + 1, argv + argc, [](const char* a) {
                              return std::strcmp(a, "--json") == 0;
                          });
        return parse_failed(t, e, json);
    }
    t.o.sim = t.sim->count() > 0;
    ordered_json document = ordered_json::object();
    try {
        std::vector<Step> steps;
        bool needs_board = false;
        for (Planned& p : t.planned) {
            steps.push_back(p.make(p.given));
            needs_board = needs_board || p.needs_board;
        }
        if (needs_board && !t.o.sim && t.o.port.empty())
            throw UsageError("give --port DEVICE or --sim");
        if (!t.o.sim && (!t.o.trace.empty() || !t.o.sim_dir.empty()))
            throw UsageError("--trace and --sim-dir work only with --sim");
        Connection connection(t.o);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::vector<std::string>& key = t.planned[i].key;
            const bool repeated = std::count_if(t.planned.begin(), t.planned.end(),
                                                [&](const Planned& p) { return p.key == key; }) > 1;
            put(document, key, repeated, steps[i](connection));
        }
        std::fflush(stdout);
    } catch (const UsageError& e) {
        return fail(t.o.json, document, kUsage, e.what());
    } catch (const Refused& e) {
        return fail(t.o.json, document, kRefused, e.what());
    } catch (const BoardRefused& e) {
        return fail(t.o.json, document, kRefused, e.what());
    } catch (const Interrupted& e) {
        return fail(t.o.json, document, e.status(), e.what());
    } catch (const NoReply& e) {
        return fail(t.o.json, document, kNoReply, e.what());
    } catch (const DeviceError& e) {
        return fail(t.o.json, document, kNoDevice, e.what());
    } catch (const std::exception& e) {
        // File and value errors the checks above did not foresee.
        return fail(t.o.json, document, kRefused, e.what());
    }
    if (t.o.json)
        print_document(document);
    return kOk;
}

} // namespace c812::host

int main(int argc, char** argv) {
    return c812::host::run(argc, argv);
}
