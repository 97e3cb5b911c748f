// c812ctl: the host's command-line tool for the board. Every subcommand is
// checked before the board is reached; then they run in the order given
// over one connection. Each subcommand is one add_ function below, listed
// in kSubcommands; with --json each step returns its result and the tool
// prints them as one document, keyed by subcommand.
#include "board_control.h"
#include "board_report.h"
#include "c812_version.h"
#include "cli_description.h"
#include "command_table.h"
#include "exit_status.h"
#include "reference.h"
#include "register_access.h"
#include "transport.h"
#include "upload.h"
#include "web_server.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace c812::host {
namespace {

using nlohmann::ordered_json;

// A value, file or request the tool or the board does not take.
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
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

    BoardControl& board() {
        if (!control_) {
            if (options_.sim) {
                SimulatedBoardOptions s{options_.program.empty()
                                            ? find_board_program()
                                            : std::filesystem::path(options_.program),
                                        options_.sim_board, options_.sim_dir, options_.trace};
                transport_ = std::make_unique<SimulatedBoard>(s);
            } else {
                transport_ = std::make_unique<SerialPort>(options_.port, options_.baud);
            }
            link_ = std::make_unique<BoardLink>(*transport_,
                                                std::chrono::milliseconds(options_.timeout_ms));
            if (options_.sim) {
                try {
                    link_->wait_for_start();
                } catch (const BoardProgramEnded& e) {
                    // Its own usage errors (a bad board file) are the tool's.
                    if (e.exit_status() == kUsage)
                        throw UsageError(std::string("the simulated board did not start: ") +
                                         e.what());
                    throw;
                }
            }
            control_ = std::make_unique<BoardControl>(*link_);
        }
        return *control_;
    }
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

long number(const std::string& text, long lo, long hi, const std::string& what) {
    std::optional<long> v = parse_number(text);
    if (!v)
        throw Refused(what + ": '" + text + "' is not a number");
    if (*v < lo || *v > hi)
        throw Refused(what + ": '" + text + "' is out of range (" + std::to_string(lo) + ".." +
                      std::to_string(hi) + ")");
    return *v;
}

const Setting& setting_named(const std::string& name) {
    if (const Setting* s = find_setting(name))
        return *s;
    throw Refused("unknown setting '" + name + "' (see c812ctl list or c812ctl reference)");
}

std::string with_unit(const Setting& s, std::string text) {
    if (!s.unit.empty() && s.type != Type::Menu && s.type != Type::Bool)
        text += " " + std::string(s.unit);
    return text;
}

std::string text_value(BoardControl& board, const Setting& s, int value) {
    std::string text = format_value(s, value);
    if (s.type == Type::Format) {
        std::string name = board.format_name(value);
        if (!name.empty())
            text += " (" + name + ")";
    }
    return with_unit(s, text);
}

SelectionOptions selection_options(Tool& t, CLI::App* sub) {
    SelectionOptions s;
    s.channel = sub->add_option("--channel", s.value->channel, "channel 0 or 1 (default 0)")
                    ->check(CLI::Range(0, 1));
    s.output = sub->add_option("--output", s.value->output, "output 1 or 2 (default 1)")
                   ->check(CLI::Range(1, 2));
    t.selections.push_back({s.channel, s.output, s.value});
    return s;
}

// A subcommand's own value; else the one given before the subcommands;
// else, as v4l2-ctl takes one device for the whole invocation, the one the
// other subcommands were given, when they agree; else the default.
int selected(const Tool& t, CLI::Option* own, int own_value, CLI::Option* global, int global_value,
             int Selection::*member, const std::string& option) {
    if (own->count() > 0)
        return own_value;
    if (global->count() > 0)
        return global_value;
    std::optional<int> given;
    for (const auto& other : t.selections) {
        CLI::Option* o = member == &Selection::channel ? other.channel : other.output;
        if (o->count() == 0)
            continue;
        const int v = (*other.value).*member;
        if (given && *given != v)
            throw UsageError("subcommands were given different " + option + " values: give " +
                             option + " before the subcommands or to each");
        given = v;
    }
    return given.value_or(Selection{}.*member);
}

Selection selection(const Tool& t, const SelectionOptions& s) {
    return {selected(t, s.channel, s.value->channel, t.channel, t.o.channel, &Selection::channel,
                     "--channel"),
            selected(t, s.output, s.value->output, t.output, t.o.output, &Selection::output,
                     "--output")};
}

// Single positionals, so that a following subcommand is not taken as one of them.
std::shared_ptr<std::vector<std::string>>
positionals(CLI::App* sub, const std::vector<std::string>& names, std::size_t required) {
    auto values = std::make_shared<std::vector<std::string>>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* opt = sub->add_option(names[i], (*values)[i]);
        if (i < required)
            opt->required();
    }
    sub->fallthrough();
    return values;
}

void plan(Tool& t, CLI::App* sub, std::vector<std::string> key, std::function<Step()> make) {
    sub->final_callback([&t, key, make] { t.planned.push_back({key, make}); });
}

std::string setting_names() {
    std::string names = "Settings:";
    for (const Setting& s : settings())
        names += " " + std::string(s.name);
    return names;
}

// --- list, get, set, do ----------------------------------------------------

std::string default_text(const Setting& s, const Selection& sel) {
    std::optional<int> d = s.default_value(sel.channel);
    return d ? with_unit(s, format_value(s, *d)) : "";
}

ordered_json listing(BoardControl& board, const Selection& sel, bool json) {
    std::vector<const Setting*> all;
    for (const Setting& s : settings())
        all.push_back(&s);
    // Reading clears a flag the board keeps for its host: list leaves it be.
    std::vector<const Setting*> read;
    for (const Setting* s : all) {
        if (s->readable() && !s->read_clears)
            read.push_back(s);
    }
    std::vector<std::optional<int>> got = board.get(read, sel);
    auto value_of = [&](const Setting* s) -> std::optional<int> {
        auto at = std::find(read.begin(), read.end(), s);
        return at == read.end() ? std::nullopt : got[static_cast<std::size_t>(at - read.begin())];
    };
    ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
    ordered_json list = ordered_json::array();
    for (const Setting* s : all) {
        ordered_json e = setting_entry_json(board, *s, sel, value_of(s));
        list.push_back(e);
    }
    j["settings"] = list;
    if (json)
        return j;
    std::printf("channel %d, output %d\n", sel.channel, sel.output);
    auto print_row = [&](const Setting& s) {
        std::string value = s.read_clears   ? "(not read: reading clears it)"
                            : !s.readable() ? "(write only)"
                            : value_of(&s)  ? text_value(board, s, *value_of(&s))
                                            : "(no answer)";
        std::string type = "(" + std::string(type_name(s.type)) + ")";
        std::string notes = "[" + describe_range(s) + "]";
        if (std::string d = default_text(s, sel); !d.empty())
            notes += " default=" + d;
        if (!s.settable())
            notes += " read-only";
        std::printf("%24s %-9s: %-24s %s\n", std::string(s.name).c_str(), type.c_str(),
                    value.c_str(), notes.c_str());
    };
    for (Scope scope : {Scope::Channel, Scope::Output, Scope::System}) {
        std::printf("\n%s settings\n", scope == Scope::Channel  ? "Channel"
                                       : scope == Scope::Output ? "Output"
                                                                : "Board");
        for (const Setting* s : all) {
            if (s->scope == scope && s->settable())
                print_row(*s);
        }
    }
    std::printf("\nRead-only values\n");
    for (const Setting* s : all) {
        if (!s->settable())
            print_row(*s);
    }
    return nullptr;
}

ordered_json status(BoardControl& board, bool json);

void add_list(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "list", "every setting of the channel and output with its value, default and range, "
                "and the read-only values");
    SelectionOptions s = selection_options(t, sub);
    auto all = std::make_shared<bool>(false);
    sub->add_flag("--all", *all, "add the status of both inputs and outputs");
    plan(t, sub, {"list"}, [&t, s, all] {
        Selection sel = selection(t, s);
        return Step([&t, sel, all](Connection& c) {
            ordered_json j = listing(c.board(), sel, t.o.json);
            if (*all) {
                if (!t.o.json)
                    std::printf("\n");
                ordered_json st = status(c.board(), t.o.json);
                if (t.o.json)
                    j["status"] = st;
            }
            return j;
        });
    });
}

void add_get(Tool& t) {
    auto* sub = t.app.add_subcommand("get", "read settings");
    sub->footer(setting_names() + "\nc812ctl reference describes each.");
    SelectionOptions s = selection_options(t, sub);
    auto names = std::make_shared<std::vector<std::string>>();
    sub->add_option("NAME", *names, "setting names")->required();
    plan(t, sub, {"get"}, [&t, s, names] {
        std::vector<const Setting*> wanted;
        for (const std::string& n : *names) {
            const Setting& setting = setting_named(n);
            if (!setting.readable())
                throw Refused(n + ": the board cannot report this setting");
            wanted.push_back(&setting);
        }
        Selection sel = selection(t, s);
        return Step([&t, sel, wanted](Connection& c) {
            BoardControl& board = c.board();
            std::vector<std::optional<int>> values = board.get(wanted, sel);
            ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
            j["settings"] = ordered_json::object();
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if (!values[i])
                    throw NoReply(std::string(wanted[i]->name) +
                                  ": the board's reply does not fit the query");
                j["settings"][std::string(wanted[i]->name)] =
                    setting_json(board, *wanted[i], *values[i]);
                if (!t.o.json)
                    std::printf("%s: %s\n", std::string(wanted[i]->name).c_str(),
                                text_value(board, *wanted[i], *values[i]).c_str());
            }
            return j;
        });
    });
}

// The code a setting reads back as, to compare what was set with what the board holds.
int read_code(const Setting& s, int value) {
    return s.type == Type::Menu ? s.menu[static_cast<std::size_t>(value)].read_code : value;
}

struct SetItem {
    const Setting* setting;
    std::string text;
    int value;
};

std::vector<SetItem> parse_set_items(const std::vector<std::string>& items) {
    std::vector<SetItem> parsed;
    for (const std::string& item : items) {
        std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            throw Refused("'" + item + "' is no NAME=VALUE");
        const Setting& s = setting_named(item.substr(0, eq));
        if (!s.settable())
            throw Refused(std::string(s.name) + " can only be read");
        std::string text = item.substr(eq + 1);
        int value = 0;
        if (s.type != Type::Format) {
            std::string error;
            std::optional<int> v = parse_value(s, text, error);
            if (!v)
                throw Refused(error);
            value = *v;
        }
        // The last value given for a name is the one set, as for options.
        auto same = std::find_if(parsed.begin(), parsed.end(),
                                 [&](const SetItem& p) { return p.setting == &s; });
        if (same != parsed.end())
            parsed.erase(same);
        parsed.push_back({&s, text, value});
    }
    // A back porch is stored as a start from the sync width in force, so
    // the sync widths go first.
    std::stable_sort(parsed.begin(), parsed.end(), [](const SetItem& a, const SetItem& b) {
        auto rank = [](const SetItem& i) {
            return i.setting->name == "timing-hbackporch" || i.setting->name == "timing-vbackporch";
        };
        return rank(a) < rank(b);
    });
    return parsed;
}

void add_set(Tool& t) {
    auto* sub = t.app.add_subcommand("set", "change settings; values in their natural units");
    sub->footer(setting_names() + "\nc812ctl list shows the ranges, c812ctl reference the frames.");
    SelectionOptions s = selection_options(t, sub);
    auto items = std::make_shared<std::vector<std::string>>();
    sub->add_option("NAME=VALUE", *items, "settings and their values")->required();
    plan(t, sub, {"set"}, [&t, s, items] {
        std::vector<SetItem> parsed = parse_set_items(*items);
        Selection sel = selection(t, s);
        return Step([sel, parsed](Connection& c) mutable {
            BoardControl& board = c.board();
            std::vector<std::pair<const Setting*, int>> values;
            for (SetItem& i : parsed) {
                if (i.setting->type == Type::Format) {
                    std::optional<int> row = board.find_format(i.text);
                    if (!row)
                        throw Refused(std::string(i.setting->name) + ": no format '" + i.text +
                                      "' in the board's mode table (see c812ctl formats)");
                    i.value = *row;
                }
                values.emplace_back(i.setting, i.value);
            }
            board.set(values, sel);
            // Read back what can be read: the board may keep another value.
            std::vector<const Setting*> readable;
            std::vector<int> expected;
            ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
            j["settings"] = ordered_json::object();
            for (const SetItem& i : parsed) {
                j["settings"][std::string(i.setting->name)] =
                    setting_json(board, *i.setting, i.value);
                if (i.setting->readable() && !i.setting->read_clears) {
                    readable.push_back(i.setting);
                    expected.push_back(i.value);
                }
            }
            std::vector<std::optional<int>> now = board.get(readable, sel);
            for (std::size_t k = 0; k < readable.size(); ++k) {
                const Setting& setting = *readable[k];
                if (!now[k] || read_code(setting, *now[k]) != read_code(setting, expected[k]))
                    throw Refused(
                        std::string(setting.name) + ": the board kept " +
                        (now[k] ? text_value(board, setting, *now[k]) : std::string("no value")));
            }
            return j;
        });
    });
}

void add_do(Tool& t) {
    std::string action_names = "Actions:";
    for (const Action& a : actions())
        action_names += " " + std::string(a.name);
    auto* sub = t.app.add_subcommand("do", "run an action (see reference)");
    sub->footer(action_names);
    SelectionOptions s = selection_options(t, sub);
    auto args = positionals(sub, {"ACTION", "ARG"}, 1);
    plan(t, sub, {"do"}, [&t, s, args] {
        const std::string& name = (*args)[0];
        const std::string& arg = (*args)[1];
        const Action* a = find_action(name);
        if (a == nullptr)
            throw Refused("unknown action '" + name + "' (see c812ctl reference)");
        int argument = 0;
        if (a->argument) {
            if (arg.empty())
                throw Refused(name + " takes one argument (" + std::to_string(a->min) + ".." +
                              std::to_string(a->max) + ")");
            argument = static_cast<int>(number(arg, a->min, a->max, name));
        } else if (!arg.empty()) {
            throw Refused(name + " takes no argument");
        }
        Selection sel = selection(t, s);
        return Step([&t, a, argument, sel](Connection& c) {
            Received r = c.board().run(*a, argument, sel);
            if (!BoardControl::acknowledged(*a, r)) {
                std::string said;
                for (const std::string& l : r.lines)
                    said += "\n  board: " + l;
                throw Refused(std::string(a->name) + ": the board did not acknowledge it" + said);
            }
            if (!t.o.json) {
                for (const std::string& l : r.lines)
                    std::printf("%s\n", l.c_str());
            }
            return ordered_json{{"action", a->name}, {"lines", r.lines}};
        });
    });
}

// --- status, version, formats ----------------------------------------------

ordered_json status(BoardControl& board, bool json) {
    const BoardStatus st = board.status();
    if (json)
        return status_json(st);
    const Setting& input = *find_setting("input");
    const Setting& layout = *find_setting("layout");
    std::printf("firmware:   %s\nlayout:     %s\ngenlock:    %s\n", st.firmware.c_str(),
                st.layout ? format_value(layout, *st.layout).c_str() : "(no answer)",
                st.genlock_type == 1 ? "multi-sync circuit" : "no multi-sync circuit");
    for (const ChannelStatus& c : st.channels) {
        std::string text =
            "input " + (c.input ? format_value(input, *c.input) : std::string("(no answer)"));
        if (!c.signal_id) {
            text += ", no signal";
        } else {
            text += ", signal " + std::to_string(*c.signal_id);
            if (!c.format.empty())
                text += " (" + c.format + ")";
            if (c.field_rate) {
                char rate[32];
                std::snprintf(rate, sizeof rate, ", field rate %.2f Hz", hertz(*c.field_rate));
                text += rate;
            }
        }
        std::printf("channel %d:  %s\n", c.channel, text.c_str());
    }
    for (const OutputStatus& o : st.outputs) {
        std::string format = o.format_row
                                 ? "format " + std::to_string(*o.format_row) + " (" + o.format + ")"
                                 : std::string("format not set");
        char rate[32] = "rate not reported";
        if (o.rate)
            std::snprintf(rate, sizeof rate, "%.2f Hz", hertz(*o.rate));
        std::printf("output %d:   %s, %dx%d total, %dx%d active, %s, %s\n", o.output,
                    format.c_str(), o.htotal, o.vtotal, o.hactive, o.vactive, rate,
                    o.interlaced ? "interlaced" : "progressive");
    }
    return nullptr;
}

void add_status(Tool& t) {
    auto* sub = t.app.add_subcommand("status", "inputs, signals and outputs");
    plan(t, sub, {"status"},
         [&t] { return Step([&t](Connection& c) { return status(c.board(), t.o.json); }); });
}

void add_version(Tool& t) {
    auto* sub = t.app.add_subcommand("version", "firmware version of the board");
    plan(t, sub, {"version"}, [&t] {
        return Step([&t](Connection& c) {
            std::string v = c.board().version();
            if (!t.o.json)
                std::printf("firmware version %s\n", v.c_str());
            return ordered_json{{"firmware", v}};
        });
    });
}

// value / divisor with at most two decimals, as the board's scaled fields carry.
std::string scaled_text(int value, int divisor) {
    Setting decimal;
    decimal.type = Type::Hundredths;
    return divisor == 1 ? std::to_string(value) : format_value(decimal, value * (100 / divisor));
}

void add_formats(Tool& t) {
    auto* sub = t.app.add_subcommand("formats", "the board's mode table, row by row");
    auto csv = std::make_shared<std::string>();
    sub->add_option("--csv", *csv, "write the table as CSV to FILE (- for standard output)");
    plan(t, sub, {"formats"}, [&t, csv] {
        return Step([&t, csv](Connection& c) {
            BoardControl& board = c.board();
            const std::vector<ModeRow>& rows = board.mode_table();
            auto fields = mode_fields();
            ordered_json list = ordered_json::array();
            for (const ModeRow& r : rows)
                list.push_back(mode_row_json(r));
            if (!csv->empty()) {
                std::ofstream file;
                if (*csv != "-") {
                    file.open(*csv);
                    if (!file)
                        throw Refused("cannot write " + *csv + ": " + std::strerror(errno));
                }
                std::ostream& out = *csv == "-" ? std::cout : file;
                out << "ID,NAME";
                for (const ModeField& f : fields)
                    out << "," << f.column;
                out << "\n";
                for (const ModeRow& r : rows) {
                    out << r.row << "," << r.name();
                    for (std::size_t k = 0; k < fields.size(); ++k)
                        out << "," << scaled_text(r.fields[k], fields[k].scale);
                    out << "\n";
                }
                out.flush();
            } else if (!t.o.json) {
                std::printf("%4s %-18s %6s %7s %6s %6s %7s %6s %6s %5s %5s %4s %4s %8s %4s %4s\n",
                            "row", "name", "htotal", "vtotal", "width", "height", "rate", "hstart",
                            "vstart", "hsync", "vsync", "hpol", "vpol", "pclk", "vic", "dmt");
                for (const ModeRow& r : rows) {
                    auto num = [&](std::string_view name) {
                        for (const ModeField& f : fields) {
                            if (f.name == name)
                                return scaled_text(r.field(name), f.per_unit);
                        }
                        return std::string();
                    };
                    std::printf(
                        "%4d %-18s %6s %7s %6s %6s %7s %6s %6s %5s %5s %4s %4s %8s %4s %4s\n",
                        r.row, r.name().c_str(), num("htotal").c_str(), num("vtotal").c_str(),
                        num("width").c_str(), num("height").c_str(), num("rate").c_str(),
                        num("hstart").c_str(), num("vstart").c_str(), num("hsync").c_str(),
                        num("vsync").c_str(), num("hpol").c_str(), num("vpol").c_str(),
                        num("pclk").c_str(), num("vic").c_str(), num("dmt").c_str());
                }
            }
            return list;
        });
    });
}

// --- registers and I2C -----------------------------------------------------

// i2cdump's layout: 16 registers a row, then their printable characters.
ordered_json dump(const std::vector<int>& values, bool json, const std::string& what) {
    ordered_json j = {{"device", what}, {"registers", values}};
    if (json)
        return j;
    std::printf("     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n");
    for (std::size_t row = 0; row < values.size(); row += 16) {
        std::printf("%02zx: ", row);
        std::string text;
        for (std::size_t k = row; k < row + 16; ++k) {
            int v = k < values.size() ? values[k] : -1;
            if (v < 0)
                std::printf("XX ");
            else
                std::printf("%02x ", v);
            text += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : v < 0 ? 'X' : '.';
        }
        std::printf("   %s\n", text.c_str());
    }
    return j;
}

// A register transfer covers 1, 2 or 4 bytes.
int register_width(const std::string& text) {
    std::optional<long> v = parse_number(text);
    if (!v || (*v != 1 && *v != 2 && *v != 4))
        throw Refused("width: '" + text + "' is no register width (1, 2 or 4 bytes)");
    return static_cast<int>(*v);
}

void add_reg(Tool& t) {
    auto* reg = t.app.add_subcommand("reg", "chip registers (no channel offset)");
    reg->require_subcommand(1, 1);
    reg->fallthrough();
    auto* read = reg->add_subcommand("read", "read BANK REG [WIDTH] (1, 2 or 4 bytes)");
    auto args = positionals(read, {"BANK", "REG", "WIDTH"}, 2);
    plan(t, read, {"reg", "read"}, [&t, args] {
        int bank = static_cast<int>(number((*args)[0], 0, 255, "bank"));
        int r = static_cast<int>(number((*args)[1], 0, 255, "register"));
        int width = (*args)[2].empty() ? 1 : register_width((*args)[2]);
        if (r + width > 256)
            throw Refused("register " + (*args)[1] + " and width " + std::to_string(width) +
                          " run past the bank");
        return Step([&t, bank, r, width](Connection& c) {
            long v = RegisterAccess(c.link()).read(bank, r, width);
            if (!t.o.json)
                std::printf("0x%0*lX\n", 2 * width, v);
            return ordered_json{{"bank", bank}, {"register", r}, {"width", width}, {"value", v}};
        });
    });
    auto* write = reg->add_subcommand("write", "write BANK REG VALUE [WIDTH] (value up to 0xFFFF)");
    auto wargs = positionals(write, {"BANK", "REG", "VALUE", "WIDTH"}, 3);
    plan(t, write, {"reg", "write"}, [wargs] {
        int bank = static_cast<int>(number((*wargs)[0], 0, kConsoleBanks - 1, "bank"));
        int r = static_cast<int>(number((*wargs)[1], 0, 255, "register"));
        int value = static_cast<int>(number((*wargs)[2], 0, 0xFFFF, "value"));
        int width = !(*wargs)[3].empty() ? register_width((*wargs)[3]) : (value > 0xFF ? 2 : 1);
        if (width == 1 && value > 0xFF)
            throw Refused("value: '" + (*wargs)[2] + "' does not fit one byte");
        return Step([=](Connection& c) {
            RegisterAccess(c.link()).write(bank, r, value, width);
            return ordered_json{
                {"bank", bank}, {"register", r}, {"width", width}, {"value", value}};
        });
    });
    auto* dump_sub = reg->add_subcommand("dump", "registers 0x00-0x7F of BANK");
    auto dargs = positionals(dump_sub, {"BANK"}, 1);
    plan(t, dump_sub, {"reg", "dump"}, [&t, dargs] {
        int bank = static_cast<int>(number((*dargs)[0], 0, kConsoleBanks - 1, "bank"));
        return Step([&t, bank](Connection& c) {
            return dump(RegisterAccess(c.link()).dump(bank), t.o.json,
                        "bank " + std::to_string(bank));
        });
    });
}

const I2cDevice& i2c_device_named(const std::string& name) {
    if (const I2cDevice* d = find_i2c_device(name))
        return *d;
    std::string names;
    for (const I2cDevice& d : i2c_devices())
        names += (names.empty() ? "" : ", ") + std::string(d.name);
    throw Refused("unknown device '" + name + "' (" + names + ")");
}

void add_i2c(Tool& t) {
    std::string names;
    for (const I2cDevice& d : i2c_devices())
        names += (names.empty() ? "" : ", ") + std::string(d.name);
    auto* i2c = t.app.add_subcommand("i2c", "registers of the I2C devices: " + names);
    i2c->require_subcommand(1, 1);
    i2c->fallthrough();
    auto* read = i2c->add_subcommand("read", "read DEVICE REG");
    auto args = positionals(read, {"DEVICE", "REG"}, 2);
    plan(t, read, {"i2c", "read"}, [&t, args] {
        const I2cDevice* dev = &i2c_device_named((*args)[0]);
        int r = static_cast<int>(number((*args)[1], 0, 255, "register"));
        return Step([&t, dev, r](Connection& c) {
            int v = RegisterAccess(c.link()).i2c_read(*dev, r);
            if (!t.o.json)
                std::printf("0x%02x\n", v);
            return ordered_json{{"device", dev->name}, {"register", r}, {"value", v}};
        });
    });
    auto* write = i2c->add_subcommand("write", "write DEVICE REG VALUE");
    auto wargs = positionals(write, {"DEVICE", "REG", "VALUE"}, 3);
    plan(t, write, {"i2c", "write"}, [wargs] {
        const I2cDevice* dev = &i2c_device_named((*wargs)[0]);
        int r = static_cast<int>(number((*wargs)[1], 0, 255, "register"));
        int v = static_cast<int>(number((*wargs)[2], 0, 255, "value"));
        return Step([dev, r, v](Connection& c) {
            RegisterAccess(c.link()).i2c_write(*dev, r, v);
            return ordered_json{{"device", dev->name}, {"register", r}, {"value", v}};
        });
    });
    auto* dump_sub = i2c->add_subcommand("dump", "every register of DEVICE");
    auto dargs = positionals(dump_sub, {"DEVICE"}, 1);
    plan(t, dump_sub, {"i2c", "dump"}, [&t, dargs] {
        const I2cDevice* dev = &i2c_device_named((*dargs)[0]);
        return Step([&t, dev](Connection& c) {
            return dump(RegisterAccess(c.link()).i2c_dump(*dev), t.o.json, std::string(dev->name));
        });
    });
}

// --- upload ----------------------------------------------------------------

std::string size_text(double bytes) {
    char text[32];
    if (bytes >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    return text;
}

// A bar redrawn in place on a terminal, a line every tenth otherwise.
std::function<void(const UploadProgress&)> progress_printer() {
    const bool terminal = isatty(STDERR_FILENO) != 0;
    auto last_tenth = std::make_shared<int>(-1);
    return [terminal, last_tenth](const UploadProgress& p) {
        double share = p.bytes_total > 0 ? static_cast<double>(p.bytes_sent) / p.bytes_total : 1.0;
        double rate = p.seconds > 0 ? p.bytes_sent / p.seconds : 0;
        double left = rate > 0 ? (p.bytes_total - p.bytes_sent) / rate : 0;
        if (terminal) {
            constexpr int kWidth = 30;
            int filled = static_cast<int>(share * kWidth);
            std::fprintf(stderr, "\r[%s%s] %3d%% %s / %s  %s/s  %d:%02d left ",
                         std::string(static_cast<std::size_t>(filled), '#').c_str(),
                         std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(),
                         static_cast<int>(share * 100), size_text(p.bytes_sent).c_str(),
                         size_text(p.bytes_total).c_str(), size_text(rate).c_str(),
                         static_cast<int>(left) / 60, static_cast<int>(left) % 60);
            if (p.bytes_sent == p.bytes_total)
                std::fputc('\n', stderr);
            std::fflush(stderr);
            return;
        }
        int tenth = static_cast<int>(share * 10);
        if (tenth != *last_tenth) {
            *last_tenth = tenth;
            std::fprintf(stderr, "upload: %d%% (%zu of %zu bytes)\n", tenth * 10, p.bytes_sent,
                         p.bytes_total);
        }
    };
}

// The whole file, or a refusal that says why not.
std::vector<std::uint8_t> read_upload_file(const std::string& path) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec)
        throw Refused("cannot read " + path + ": " + ec.message());
    if (std::filesystem::is_directory(st))
        throw Refused(path + " is a directory, not a file to upload");
    if (!std::filesystem::is_regular_file(st))
        throw Refused(path + " is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw Refused("cannot read " + path + ": " + ec.message());
    if (size == 0)
        throw Refused(path + " is empty: the board would install an empty file");
    if (size > kMaxUploadSize)
        throw Refused(path + ": " + std::to_string(size) + " bytes is above the board's limit of " +
                      std::to_string(kMaxUploadSize) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(size)))
        throw Refused("cannot read " + path + ": " + std::strerror(errno));
    return file;
}

void add_upload(Tool& t) {
    auto* sub =
        t.app.add_subcommand("upload", "install a file on the board: program, table or gpio");
    auto args = positionals(sub, {"KIND", "FILE"}, 2);
    plan(t, sub, {"upload"}, [&t, args] {
        const std::string kind_name = (*args)[0];
        const std::string path = (*args)[1];
        const UploadKind* kind = find_upload_kind(kind_name);
        if (kind == nullptr)
            throw Refused("unknown upload '" + kind_name + "' (program, table or gpio)");
        auto stream = std::make_shared<UploadStream>(build_upload_stream(read_upload_file(path)));
        return Step([&t, kind, path, stream](Connection& c) {
            UploadResult r = upload(c.link(), *kind, *stream, progress_printer());
            if (!r.installed) {
                std::string reasons;
                for (const std::string& l : r.board_lines)
                    reasons += "\n  board: " + l;
                throw Refused("the board refused " + path + ":" + reasons);
            }
            if (!t.o.json)
                std::printf("%s: %u bytes installed\n", path.c_str(), stream->file_size);
            return ordered_json{{"upload", kind->name},
                                {"bytes", stream->file_size},
                                {"checksum", stream->checksum},
                                {"installed", true}};
        });
    });
}

// --- snapshot, raw, reference ----------------------------------------------

// The board's line buffer: a longer line would be split.
constexpr std::size_t kConsoleLine = 207;

void add_snapshot(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "snapshot", "simulated board only: write the outputs' pictures as FILE.png "
                    "(and FILE-2.png while output 2 runs)");
    auto args = positionals(sub, {"FILE"}, 1);
    plan(t, sub, {"snapshot"}, [&t, args] {
        // The board writes the file from its own working directory.
        std::string path = (*args)[0];
        if (t.o.sim)
            path = std::filesystem::absolute(path).lexically_normal().string();
        if (("snapshot " + path).size() > kConsoleLine)
            throw Refused("snapshot: the path " + path + " is longer than the board's line takes");
        if (path.find_first_of("\r\n") != std::string::npos)
            throw Refused("snapshot: the path holds a line end");
        return Step([&t, path](Connection& c) {
            SnapshotResult r = c.board().snapshot(path);
            if (r.written.empty()) {
                const std::string reason = r.reason();
                throw Refused("the board wrote no picture: " +
                              (reason.empty() ? std::string("it gave no answer") : reason));
            }
            if (!t.o.json) {
                for (const std::string& f : r.written)
                    std::printf("wrote %s\n", f.c_str());
            }
            return ordered_json{{"files", r.written}};
        });
    });
}

ordered_json reply_json(const Reply& r) {
    if (r.is_ack)
        return {{"ack", true}};
    return {{"data", r.bytes}};
}

void add_raw(Tool& t) {
    auto* sub = t.app.add_subcommand("raw", "send GROUP FUNC [B4 B5 B6] and show the replies");
    auto args = positionals(sub, {"GROUP", "FUNC", "B4", "B5", "B6"}, 2);
    plan(t, sub, {"raw"}, [&t, args] {
        std::array<std::uint8_t, 5> b{};
        const char* what[] = {"group", "function", "b4", "b5", "b6"};
        for (std::size_t i = 0; i < args->size(); ++i) {
            if (!(*args)[i].empty())
                b[i] = static_cast<std::uint8_t>(number((*args)[i], 0, 255, what[i]));
        }
        return Step([&t, b](Connection& c) {
            Received r = c.link().exchange(Command{b[0], b[1], b[2], b[3], b[4]});
            ordered_json replies = ordered_json::array();
            for (const Reply& x : r.replies)
                replies.push_back(reply_json(x));
            if (!t.o.json) {
                for (const std::string& l : r.lines)
                    std::printf("%s\n", l.c_str());
                for (const Reply& x : r.replies) {
                    if (x.is_ack)
                        std::printf("ack\n");
                    else
                        std::printf("reply %02x %02x %02x %02x\n", x.bytes[0], x.bytes[1],
                                    x.bytes[2], x.bytes[3]);
                }
            }
            return ordered_json{{"replies", replies}, {"lines", r.lines}};
        });
    });
}

void add_serve(Tool& t) {
    auto* sub = t.app.add_subcommand("serve", "the control panel in a browser (docs/web-panel.md)");
    auto http = std::make_shared<std::string>(kDefaultHttpAddress);
    sub->add_option("--http", *http,
                    "ADDR:PORT to listen on; an address other than loopback needs the token "
                    "printed at start")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](const std::string& text) {
                std::string error;
                return parse_http_address(text, error) ? std::string() : error;
            },
            "ADDR:PORT"));
    plan(t, sub, {"serve"}, [http] {
        std::string error;
        HttpAddress address = *parse_http_address(*http, error);
        return Step([address](Connection& c) {
            BoardControl& board = c.board();
            serve_panel(board, c.sim_dir(), address);
            return ordered_json();
        });
    });
}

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
    } catch (const ConsoleError& e) {
        return fail(t, document, kRefused, e.what());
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
