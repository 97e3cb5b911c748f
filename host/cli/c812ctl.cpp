// c812ctl: the host's command-line tool for the board. Every subcommand is
// checked before the board is reached; then they run in the order given
// over one connection. Each subcommand is one add_ function, in the
// *_commands modules by area, listed in kSubcommands; with --json each step
// returns its result and the tool prints them as one document, keyed by
// subcommand.
#include "c812_version.h"
#include "cli_description.h"
#include "exit_status.h"
#include "reference.h"
#include "register_access.h"
#include "register_commands.h"
#include "serve_command.h"
#include "settings_commands.h"
#include "status_commands.h"
#include "tool_context.h"
#include "transport.h"
#include "upload_commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace c812::host {
namespace {

void add_reference(Tool& t) {
    auto* sub =
        t.app.add_subcommand("reference", "print the reference of every command the tool knows");
    sub->add_flag("--queries", t.queries_only,
                  "print the table of queries of docs/protocol.md instead");
    sub->final_callback([&t] { t.reference = true; });
}

// Every subcommand, in the order of the help.
constexpr void (*kSubcommands[])(Tool&) = {
    add_list, add_get, add_set,    add_do,       add_status, add_version, add_formats,
    add_reg,  add_i2c, add_upload, add_snapshot, add_raw,    add_serve,   add_reference,
};

void add_global_options(Tool& t) {
    CLI::App& app = t.app;
    GlobalOptions& o = t.o;
    auto* port = app.add_option("--port", o.port, "serial device of the board (e.g. /dev/ttyUSB0)");
    std::vector<int> bauds(supported_baud_rates().begin(), supported_baud_rates().end());
    std::string baud_list;
    for (int b : bauds)
        baud_list += (baud_list.empty() ? "" : ", ") + std::to_string(b);
    app.add_option("--baud", o.baud, "baud rate of --port: " + baud_list)
        ->capture_default_str()
        ->check(CLI::Validator(
            [bauds, baud_list](const std::string& text) {
                std::optional<long> v = parse_number(text);
                if (v && std::find(bauds.begin(), bauds.end(), *v) != bauds.end())
                    return std::string();
                return "unsupported baud rate " + text + " (" + baud_list + ")";
            },
            "RATE"));
    auto* sim =
        app.add_option("--sim", o.sim_board,
                       "start C812A --sim on a pseudo-terminal (optionally with a board file)")
            ->expected(0, 1);
    sim->excludes(port);
    t.sim = sim;
    app.add_option("--board-program", o.program, "the C812A executable for --sim");
    app.add_option("--sim-dir", o.sim_dir,
                   "working directory of the simulated board, kept (default: a temporary one)");
    app.add_option("--trace", o.trace, "device trace file of the simulated board");
    app.add_option("--timeout", o.timeout_ms,
                   "milliseconds to wait for each answer, counted from its request")
        ->capture_default_str()
        ->check(CLI::Range(1, 600000));
    app.add_flag("--json", o.json, "print the results as one JSON document");
    t.channel = app.add_option("--channel", o.channel,
                               "channel 0 or 1 for every subcommand that follows (default 0)")
                    ->check(CLI::Range(0, 1));
    t.output = app.add_option("--output", o.output,
                              "output 1 or 2 for every subcommand that follows (default 1)")
                   ->check(CLI::Range(1, 2));
}

// Puts result under its key, nesting "reg read" as reg, read.
void put(ordered_json& document, const std::vector<std::string>& key, ordered_json result) {
    ordered_json* at = &document;
    for (std::size_t i = 0; i + 1 < key.size(); ++i)
        at = &(*at)[key[i]];
    (*at)[key.back()] = std::move(result);
}

int fail(Tool& t, ordered_json& document, int code, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "c812ctl: %s\n", message.c_str());
    if (t.o.json) {
        document["error"] = {{"message", message}, {"exit", code}};
        std::cout << document.dump(2) << "\n";
    }
    return code;
}

} // namespace

int run(int argc, char** argv) {
    Tool t;
    t.app.set_version_flag("--version", "c812ctl " C812_VERSION);
    t.app.require_subcommand(1, 0);
    add_global_options(t);
    for (auto add : kSubcommands)
        add(t);
    add_generate_option(t.app);

    try {
        t.app.parse(argc, argv);
    } catch (const CLI::RequiredError& e) {
        // A word that is no subcommand is left over (or taken as --sim's
        // board file when it names no file), not a missing one.
        std::string word;
        if (t.app.get_subcommands().empty()) {
            std::error_code ec;
            if (!t.app.remaining().empty())
                word = t.app.remaining().front();
            else if (!t.o.sim_board.empty() && !std::filesystem::exists(t.o.sim_board, ec))
                word = t.o.sim_board;
        }
        if (!word.empty()) {
            std::fprintf(stderr, "c812ctl: unknown subcommand '%s' (see c812ctl --help)\n",
                         word.c_str());
            return kUsage;
        }
        return t.app.exit(e) == 0 ? kOk : kUsage;
    } catch (const CLI::ParseError& e) {
        return t.app.exit(e) == 0 ? kOk : kUsage;
    }
    t.o.sim = t.sim->count() > 0;
    if (t.reference) {
        std::fputs((t.queries_only ? query_table_text() : reference_text()).c_str(), stdout);
        if (t.planned.empty())
            return kOk;
    }
    ordered_json document = ordered_json::object();
    try {
        std::vector<Step> steps;
        for (Planned& p : t.planned)
            steps.push_back(p.make());
        if (steps.empty())
            return kOk;
        if (!t.o.sim && t.o.port.empty())
            throw UsageError("give --port DEVICE or --sim");
        if (!t.o.sim && (!t.o.trace.empty() || !t.o.sim_dir.empty()))
            throw UsageError("--trace and --sim-dir work only with --sim");
        Connection connection(t.o);
        for (std::size_t i = 0; i < steps.size(); ++i)
            put(document, t.planned[i].key, steps[i](connection));
        std::fflush(stdout);
    } catch (const UsageError& e) {
        return fail(t, document, kUsage, e.what());
    } catch (const Refused& e) {
        return fail(t, document, kRefused, e.what());
    } catch (const BoardRefused& e) {
        return fail(t, document, kRefused, e.what());
    } catch (const Interrupted& e) {
        return fail(t, document, e.status(), e.what());
    } catch (const NoReply& e) {
        return fail(t, document, kNoReply, e.what());
    } catch (const DeviceError& e) {
        return fail(t, document, kNoDevice, e.what());
    } catch (const std::exception& e) {
        // File and value errors the checks above did not foresee.
        return fail(t, document, kRefused, e.what());
    }
    if (t.o.json)
        std::cout << document.dump(2) << "\n";
    return kOk;
}

} // namespace c812::host

int main(int argc, char** argv) {
    return c812::host::run(argc, argv);
}
