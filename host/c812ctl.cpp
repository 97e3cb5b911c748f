// c812ctl: the host's command-line tool for the board. Every subcommand is
// checked before the board is reached; then they run in the order given
// over one connection.
#include "board_control.h"
#include "command_table.h"
#include "register_access.h"
#include "transport.h"
#include "upload.h"
#include "web_server.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace c812::host {
namespace {

using nlohmann::ordered_json;

// Exit statuses of the process. run() returns them directly for usage errors and maps the
// exceptions thrown by makers and steps to the others; scripts can tell a refused request (3) from
// a silent board (4) and from a device that could not be used (5).
enum Exit : int {
    kOk = 0,
    kUsage = 2,
    kRefused = 3,
    kNoReply = 4,
    kNoDevice = 5,
};

// A value or request the tool or the board does not take.
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The options given before or beside the subcommands. run() owns the one instance, the parser
// fills it, and Connection and several steps keep references to it, so it has to outlive them.
struct GlobalOptions {
    std::string port;
    int baud = 115200;
    std::string sim_board; // "" with sim: the default simulated board
    std::string program;
    std::string sim_dir;
    std::string trace;
    int timeout_ms = 5000;
    bool json = false;
};

class Connection {
  public:
    // Stores a reference to the options, not a copy; they are read when board() first runs.
    Connection(const GlobalOptions& o, bool sim) : options_(o), sim_(sim) {}

    BoardControl& board() {
        if (!control_) {
            if (sim_) {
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
            if (sim_)
                link_->wait_for_start();
            control_ = std::make_unique<BoardControl>(*link_);
        }
        return *control_;
    }
    // The simulated board's working directory; empty for a real board.
    std::filesystem::path sim_dir() const {
        const auto* board = dynamic_cast<const SimulatedBoard*>(transport_.get());
        return board != nullptr ? board->work_dir() : std::filesystem::path();
    }

  private:
    const GlobalOptions& options_;
    bool sim_;
    // The order of these three members matters: they are destroyed from the last to the first, so
    // the control goes before the link it refers to, and the link before its transport.
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<BoardLink> link_;
    std::unique_ptr<BoardControl> control_;
};

// What one subcommand does once the board is reached.
using Step = std::function<void(Connection&)>;

// Parses text and checks it against lo..hi, both ends included. Text that is no number is refused
// with the same message as a number outside the range. The callers cast the result to int or a
// byte, which the limits they pass make lossless.
long number(const std::string& text, long lo, long hi, const std::string& what) {
    std::optional<long> v = parse_number(text);
    if (!v || *v < lo || *v > hi)
        throw Refused(what + ": '" + text + "' is out of range (" + std::to_string(lo) + ".." +
                      std::to_string(hi) + ")");
    return *v;
}

// Turns a name from the command line into its table entry, or throws Refused. Callers keep the
// address of the entry in steps that run later, so the entry has to stay where it is.
const Setting& setting_named(const std::string& name) {
    if (const Setting* s = find_setting(name))
        return *s;
    throw Refused("unknown setting '" + name + "' (see c812ctl list or c812ctl reference)");
}

// Indents by two spaces; ordered_json keeps the keys in the order in which the code inserted them.
void print_json(const ordered_json& j) {
    std::cout << j.dump(2) << "\n";
}

// Gives a value its natural JSON type: true or false, menu text, a plain number, or an object with
// row and name for a format. Hundredths become a fraction, so 5994 is written as 59.94. The board
// is needed only for the format name, which comes from its mode table.
ordered_json json_value(BoardControl& board, const Setting& s, int value) {
    switch (s.type) {
    case Type::Bool:
        return value != 0;
    case Type::Menu:
        return format_value(s, value);
    case Type::Hundredths:
        return value / 100.0;
    case Type::Format:
        return {{"row", value}, {"name", board.format_name(value)}};
    case Type::Int:
        break;
    }
    return value;
}

// The text counterpart of json_value(). A format gets its name in parentheses when the name is not
// empty, and the unit is appended except for menus and booleans, whose text stands alone.
std::string text_value(BoardControl& board, const Setting& s, int value) {
    std::string text = format_value(s, value);
    if (s.type == Type::Format) {
        std::string name = board.format_name(value);
        if (!name.empty())
            text += " (" + name + ")";
    }
    if (!s.unit.empty() && s.type != Type::Menu && s.type != Type::Bool)
        text += " " + std::string(s.unit);
    return text;
}

// --- list, get, set, do ----------------------------------------------------

void print_listing(BoardControl& board, const Selection& sel, bool json) {
    // Write-only settings are listed as well, so a missing value can have two causes; the text
    // output tells them apart. The index in this vector is also the index of the value in the
    // result of get().
    std::vector<const Setting*> all;
    for (const Setting& s : settings()) {
        if (s.settable())
            all.push_back(&s);
    }
    std::vector<std::optional<int>> values = board.get(all, sel);
    if (json) {
        ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
        ordered_json list = ordered_json::array();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Setting& s = *all[i];
            ordered_json e = {{"name", s.name},
                              {"scope", scope_name(s.scope)},
                              {"type", type_name(s.type)},
                              {"range", describe_range(s)},
                              {"unit", s.unit}};
            // A default ordered_json is null, so a setting without a value keeps its key and shows
            // null.
            e["value"] = values[i] ? json_value(board, s, *values[i]) : ordered_json();
            list.push_back(e);
        }
        j["settings"] = list;
        print_json(j);
        return;
    }
    std::printf("channel %d, output %d\n", sel.channel, sel.output);
    // One pass over the whole list for each scope groups the lines without reordering the vector,
    // which keeps all[i] and values[i] matched.
    for (Scope scope : {Scope::Channel, Scope::Output, Scope::System}) {
        std::printf("\n%s settings\n", scope == Scope::Channel  ? "Channel"
                                       : scope == Scope::Output ? "Output"
                                                                : "Board");
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Setting& s = *all[i];
            if (s.scope != scope)
                continue;
            // Readability is tested first, because a write-only setting has no value to show and
            // must not be reported as a board that failed to answer.
            std::string value = !s.readable() ? "(write only)"
                                : values[i]   ? text_value(board, s, *values[i])
                                              : "(no answer)";
            std::string type = "(" + std::string(type_name(s.type)) + ")";
            std::printf("%24s %-9s: %-24s [%s]\n", std::string(s.name).c_str(), type.c_str(),
                        value.c_str(), describe_range(s).c_str());
        }
    }
}

// Declared early because list_step() calls it for --all, while the definition stands with the
// other status code below.
void print_status(BoardControl& board, bool json);

// Captures copies of its arguments, so the step does not depend on the parser's storage. With both
// all and json set, the listing and the status are printed as two separate JSON documents, one
// after the other.
Step list_step(const Selection& sel, bool all, bool json) {
    return [=](Connection& c) {
        print_listing(c.board(), sel, json);
        if (all)
            print_status(c.board(), json);
    };
}

// Resolves and checks the names when the step is built, so an unknown or write-only setting is
// refused before the board is reached. The returned step then reads all of them with one get()
// call and prints them in the order given.
Step get_step(const std::vector<std::string>& names, const Selection& sel, bool json) {
    std::vector<const Setting*> wanted;
    for (const std::string& n : names) {
        const Setting& s = setting_named(n);
        if (!s.readable())
            throw Refused(n + ": the board cannot report this setting");
        wanted.push_back(&s);
    }
    return [=](Connection& c) {
        BoardControl& board = c.board();
        std::vector<std::optional<int>> values = board.get(wanted, sel);
        ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // A missing value ends the step with the no-reply exit status. In text mode the
            // settings before it have already been printed; in JSON mode nothing has, since the
            // document is written after the loop.
            if (!values[i])
                throw NoReply(std::string(wanted[i]->name) + ": the board's reply does not fit");
            if (json)
                j["settings"][std::string(wanted[i]->name)] =
                    json_value(board, *wanted[i], *values[i]);
            else
                std::printf("%s: %s\n", std::string(wanted[i]->name).c_str(),
                            text_value(board, *wanted[i], *values[i]).c_str());
        }
        if (json)
            print_json(j);
    };
}

// The code a setting reads back as, to compare what was set with what the board holds.
int read_code(const Setting& s, int value) {
    // A menu value is an index into s.menu, and the entry found there carries the code to compare.
    // Two entries with the same read_code therefore count as equal, as a read cannot tell them
    // apart. The index must lie within the menu.
    return s.type == Type::Menu ? s.menu[static_cast<std::size_t>(value)].read_code : value;
}

// Works in two stages. Building the step splits and checks the items and fixes their order;
// running it looks up format names in the board's table, sends everything, and then reads the
// values back to confirm them.
Step set_step(const std::vector<std::string>& items, const Selection& sel) {
    struct Item {
        const Setting* setting;
        std::string text;
        int value;
    };
    std::vector<Item> parsed;
    for (const std::string& item : items) {
        // Splits at the first equals sign, so any further one belongs to the value. "a=b=c" gives
        // the name "a" and the text "b=c".
        std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            throw Refused("'" + item + "' is no NAME=VALUE");
        const Setting& s = setting_named(item.substr(0, eq));
        if (!s.settable())
            throw Refused(std::string(s.name) + " can only be read");
        std::string text = item.substr(eq + 1);
        int value = 0;
        // A format may be given by name, and names are known only from the board's mode table. Its
        // text is kept and the value stays 0 until the step runs; other types are parsed now.
        if (s.type != Type::Format) {
            std::string error;
            std::optional<int> v = parse_value(s, text, error);
            if (!v)
                throw Refused(error);
            value = *v;
        }
        parsed.push_back({&s, text, value});
    }
    // A back porch is stored as a start from the sync width in force, so
    // the sync widths go first.
    std::stable_sort(parsed.begin(), parsed.end(), [](const Item& a, const Item& b) {
        // False sorts before true, so the two back porches move behind everything else, and the
        // stable sort leaves the remaining order as typed. A back porch followed by settings A and
        // B is sent as A, B, back porch.
        auto rank = [](const Item& i) {
            return i.setting->name == "timing-hbackporch" || i.setting->name == "timing-vbackporch";
        };
        return rank(a) < rank(b);
    });
    // The lambda is mutable because it stores the format rows it finds in its own copy of parsed,
    // where the comparison after the set reads them again.
    return [=](Connection& c) mutable {
        BoardControl& board = c.board();
        std::vector<std::pair<const Setting*, int>> values;
        // Every format is looked up before the first value is sent, so an unknown format stops
        // this step with none of its settings changed.
        for (Item& i : parsed) {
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
        // Settings marked read_clears are left out along with the write-only ones, so the check
        // does not read them. The vectors readable and expected grow together and share their
        // index.
        for (const Item& i : parsed) {
            if (i.setting->readable() && !i.setting->read_clears) {
                readable.push_back(i.setting);
                expected.push_back(i.value);
            }
        }
        std::vector<std::optional<int>> now = board.get(readable, sel);
        for (std::size_t k = 0; k < readable.size(); ++k) {
            const Setting& s = *readable[k];
            // Compares read codes rather than raw values, so menu entries that read back alike
            // pass. A value the board did not deliver counts as a mismatch too, and the message
            // names what it kept.
            if (!now[k] || read_code(s, *now[k]) != read_code(s, expected[k]))
                throw Refused(std::string(s.name) + ": the board kept " +
                              (now[k] ? text_value(board, s, *now[k]) : std::string("no value")));
        }
    };
}

// Checks the action and its argument while the step is built. An action that takes an argument
// must get one within its min and max, and one that takes none must not be given any.
Step do_step(const std::string& name, const std::string& arg, const Selection& sel, bool json) {
    const Action* a = find_action(name);
    if (a == nullptr)
        throw Refused("unknown action '" + name + "' (see c812ctl reference)");
    // Stays 0 for an action without an argument; run() is passed it in either case.
    int argument = 0;
    if (a->argument) {
        if (arg.empty())
            throw Refused(name + " takes one argument (" + std::to_string(a->min) + ".." +
                          std::to_string(a->max) + ")");
        argument = static_cast<int>(number(arg, a->min, a->max, name));
    } else if (!arg.empty()) {
        throw Refused(name + " takes no argument");
    }
    return [=](Connection& c) {
        // Only the console lines are shown. The acknowledgements and data replies in r.replies are
        // not printed, neither as text nor as JSON.
        Received r = c.board().run(*a, argument, sel);
        if (json)
            print_json({{"action", a->name}, {"lines", r.lines}});
        else
            for (const std::string& l : r.lines)
                std::printf("%s\n", l.c_str());
    };
}

// --- status, version, formats ----------------------------------------------

void print_status(BoardControl& board, bool json) {
    // These lookups are dereferenced without a test, so the names used in this function must exist
    // in the settings table. Renaming one there means changing it here as well.
    const Setting& input = *find_setting("input");
    const Setting& signal = *find_setting("signal-id");
    const Setting& rate = *find_setting("field-rate");
    const Setting& layout = *find_setting("layout");
    const Setting& genlock = *find_setting("genlock-type");
    ordered_json j;
    j["firmware"] = board.version();
    // Both settings are read with the default selection, channel 0 and output 1. When no value
    // came, the layout becomes an empty string and the genlock type -1, which keeps the types that
    // the text output below expects.
    std::vector<std::optional<int>> sys = board.get({&layout, &genlock}, {});
    j["layout"] = sys[0] ? format_value(layout, *sys[0]) : "";
    j["genlock-type"] = sys[1].value_or(-1);
    // Output 1 goes along in the selection while the two channels are read. A missing signal id
    // becomes -1, and no format name is looked up for it.
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<std::optional<int>> v = board.get({&input, &signal, &rate}, {ch, 1});
        int id = v[1].value_or(-1);
        j["channels"].push_back({{"channel", ch},
                                 {"input", v[0] ? format_value(input, *v[0]) : ""},
                                 {"signal-id", id},
                                 {"format", id >= 0 ? board.format_name(id) : ""},
                                 {"field-rate", v[2].value_or(0) / 100.0}});
    }
    // The first name is handled on its own through index 0. The others share the seven-character
    // prefix "timing-", which is cut off to form the JSON key: "timing-htotal" becomes "htotal". A
    // new entry needs the same prefix.
    const char* timing_names[] = {"output-format",    "timing-htotal",  "timing-vtotal",
                                  "timing-hactive",   "timing-vactive", "timing-rate",
                                  "timing-interlaced"};
    std::vector<const Setting*> timing;
    for (const char* n : timing_names)
        timing.push_back(find_setting(n));
    for (int out = 1; out <= 2; ++out) {
        // Sets the channel to 0 for both outputs; only the output changes between the two rounds.
        std::vector<std::optional<int>> v = board.get(timing, {0, out});
        ordered_json o = {{"output", out},
                          {"format-row", v[0].value_or(-1)},
                          {"format", v[0] ? board.format_name(*v[0]) : ""}};
        // Starts at 1 to skip output-format. A value that did not arrive is stored as 0 in the
        // setting's own type, so every key the text output reads is there.
        for (std::size_t i = 1; i < timing.size(); ++i)
            o[std::string(timing[i]->name.substr(7))] =
                json_value(board, *timing[i], v[i].value_or(0));
        j["outputs"].push_back(o);
    }
    if (json) {
        print_json(j);
        return;
    }
    // The text is printed from the JSON built above, so both forms show the same data. The keys
    // and the types asked for with get<>() must match what was stored; nlohmann throws on a type
    // it cannot convert.
    std::printf("firmware:   %s\nlayout:     %s\ngenlock:    %s\n",
                j["firmware"].get<std::string>().c_str(), j["layout"].get<std::string>().c_str(),
                j["genlock-type"] == 1 ? "multi-sync circuit" : "no multi-sync circuit");
    for (const auto& c : j["channels"]) {
        std::string format = c["format"].get<std::string>();
        // The joined format string is a temporary, but it lives until the whole printf call has
        // ended, so its c_str() stays valid for the call.
        std::printf("channel %d:  input %s, signal %d%s, field rate %.2f Hz\n",
                    c["channel"].get<int>(), c["input"].get<std::string>().c_str(),
                    c["signal-id"].get<int>(), format.empty() ? "" : (" (" + format + ")").c_str(),
                    c["field-rate"].get<double>());
    }
    for (const auto& o : j["outputs"]) {
        std::printf("output %d:   format %d (%s), %dx%d total, %dx%d active, %.2f Hz, %s\n",
                    o["output"].get<int>(), o["format-row"].get<int>(),
                    o["format"].get<std::string>().c_str(), o["htotal"].get<int>(),
                    o["vtotal"].get<int>(), o["hactive"].get<int>(), o["vactive"].get<int>(),
                    o["rate"].get<double>(),
                    o["interlaced"].get<bool>() ? "interlaced" : "progressive");
    }
}

// Turns a scaled integer into decimal text by way of format_value() on a setting made up for the
// purpose, of which only the type is set.
std::string scaled(int value, int scale) {
    Setting hundredths;
    hundredths.type = Type::Hundredths;
    if (scale == 1)
        return std::to_string(value);
    // Hundredths fit as they are. Any scale other than 1 and 100 is taken as tenths and multiplied
    // by 10: 11250 tenths become 112500 hundredths, both meaning 1125. A field with another scale
    // would need its own case.
    if (scale == 100)
        return format_value(hundredths, value);
    // Tenths.
    return format_value(hundredths, value * 10);
}

// Prints the mode table in one of three forms. JSON is tested first and wins over a CSV target;
// without either, a fixed selection of columns is printed as text.
Step formats_step(const std::string& csv, bool json) {
    return [=](Connection& c) {
        BoardControl& board = c.board();
        // A reference to the table that the control keeps, not a copy.
        const std::vector<ModeRow>& rows = board.mode_table();
        auto fields = mode_fields();
        if (json) {
            ordered_json list = ordered_json::array();
            for (const ModeRow& r : rows) {
                ordered_json e = {{"row", r.row}, {"name", r.name()}};
                // r.fields is indexed in the order of mode_fields(), so position k means the same
                // field in both. The cast makes the division a floating-point one; 5994 with scale
                // 100 gives 59.94 and not 59.
                for (std::size_t k = 0; k < fields.size(); ++k)
                    e[std::string(fields[k].name)] =
                        static_cast<double>(r.fields[k]) / fields[k].scale;
                list.push_back(e);
            }
            print_json({{"formats", list}});
            return;
        }
        if (!csv.empty()) {
            // Stays unopened when the target is "-", where standard output takes its place.
            // Otherwise it is closed when the function returns.
            std::ofstream file;
            if (csv != "-") {
                file.open(csv);
                if (!file)
                    throw Refused("cannot write " + csv);
            }
            std::ostream& out = csv == "-" ? std::cout : file;
            // The heading uses each field's column, while the JSON keys above use its name. The
            // values follow in the same order as the heading.
            out << "ID,NAME";
            for (const ModeField& f : fields)
                out << "," << f.column;
            out << "\n";
            for (const ModeRow& r : rows) {
                out << r.row << "," << r.name();
                for (std::size_t k = 0; k < fields.size(); ++k)
                    out << "," << scaled(r.fields[k], fields[k].scale);
                out << "\n";
            }
            return;
        }
        std::printf("%4s %-18s %6s %7s %6s %6s %7s %6s %6s %5s %5s %4s %4s %8s %4s %4s\n", "row",
                    "name", "htotal", "vtotal", "width", "height", "rate", "hstart", "vstart",
                    "hsync", "vsync", "hpol", "vpol", "pclk", "vic", "dmt");
        for (const ModeRow& r : rows) {
            // Fields are fetched by name here, so the order of the arguments must follow the
            // headings above. The scales, 10 for vtotal and 100 for rate and pclk, are written out
            // and not taken from mode_fields(), so a change there has to be repeated here.
            std::printf("%4d %-18s %6d %7s %6d %6d %7s %6d %6d %5d %5d %4d %4d %8s %4d %4d\n",
                        r.row, r.name().c_str(), r.field("htotal"),
                        scaled(r.field("vtotal"), 10).c_str(), r.field("width"), r.field("height"),
                        scaled(r.field("rate"), 100).c_str(), r.field("hstart"), r.field("vstart"),
                        r.field("hsync"), r.field("vsync"), r.field("hpol"), r.field("vpol"),
                        scaled(r.field("pclk"), 100).c_str(), r.field("vic"), r.field("dmt"));
        }
    };
}

// --- registers and I2C -----------------------------------------------------

// i2cdump's layout: 16 registers a row, then their printable characters.
void print_dump(const std::vector<int>& values, bool json, const std::string& what) {
    // JSON gets the values unchanged, so a register without a value appears as the negative number
    // that the table below shows as XX.
    if (json) {
        print_json({{"device", what}, {"registers", values}});
        return;
    }
    std::printf("     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n");
    for (std::size_t row = 0; row < values.size(); row += 16) {
        std::printf("%02zx: ", row);
        std::string text;
        // Always fills sixteen columns so that the text column lines up. With 20 values, the
        // second row shows four bytes and then twelve times XX.
        for (std::size_t k = row; k < row + 16; ++k) {
            int v = k < values.size() ? values[k] : -1;
            if (v < 0)
                std::printf("XX ");
            else
                std::printf("%02x ", v);
            // Printable ASCII is shown as itself, a missing value as X and any other byte as a
            // dot. Each branch is a char, so exactly one character is appended for each column.
            text += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : v < 0 ? 'X' : '.';
        }
        std::printf("   %s\n", text.c_str());
    }
}

// Finds the device or throws Refused with the list of known names. Steps keep the address of the
// returned entry, just as with settings.
const I2cDevice& i2c_device_named(const std::string& name) {
    if (const I2cDevice* d = find_i2c_device(name))
        return *d;
    std::string names;
    for (const I2cDevice& d : i2c_devices())
        names += (names.empty() ? "" : ", ") + std::string(d.name);
    throw Refused("unknown device '" + name + "' (" + names + ")");
}

// --- upload ----------------------------------------------------------------

std::string size_text(double bytes) {
    char text[32];
    // Switches to MiB at 1048576 bytes; everything below is given in KiB, so 512 bytes read as
    // "0.5 KiB". The parameter is a double because the upload rate is formatted here too.
    if (bytes >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    return text;
}

// A bar redrawn in place on a terminal, a line every tenth otherwise.
std::function<void(const UploadProgress&)> progress_printer() {
    // The progress goes to stderr, which leaves stdout to the result or the JSON. The test is
    // therefore made on stderr, and redirecting stdout alone keeps the bar.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // Shared, because std::function may copy the lambda and its copies must agree on the last
    // tenth; the pointer also lets a non-mutable lambda change the number. Starting at -1 makes
    // the first report print even at 0%.
    auto last_tenth = std::make_shared<int>(-1);
    return [terminal, last_tenth](const UploadProgress& p) {
        // An empty total counts as complete, and zero elapsed time gives a rate of 0, so neither
        // this line nor the next two divide by zero.
        double share = p.bytes_total > 0 ? static_cast<double>(p.bytes_sent) / p.bytes_total : 1.0;
        double rate = p.seconds > 0 ? p.bytes_sent / p.seconds : 0;
        double left = rate > 0 ? (p.bytes_total - p.bytes_sent) / rate : 0;
        if (terminal) {
            constexpr int kWidth = 30;
            // Half of the bytes gives 15 filled and 15 open places. bytes_sent must not exceed
            // bytes_total: the number of open places would turn negative and become a huge string
            // length in the cast below.
            int filled = static_cast<int>(share * kWidth);
            std::fprintf(stderr, "\r[%s%s] %3d%% %s / %s  %s/s  %d:%02d left ",
                         std::string(static_cast<std::size_t>(filled), '#').c_str(),
                         std::string(static_cast<std::size_t>(kWidth - filled), '-').c_str(),
                         static_cast<int>(share * 100), size_text(p.bytes_sent).c_str(),
                         size_text(p.bytes_total).c_str(), size_text(rate).c_str(),
                         static_cast<int>(left) / 60, static_cast<int>(left) % 60);
            // The newline leaves the finished bar on its line; until then each report starts with
            // a carriage return and overwrites the one before.
            if (p.bytes_sent == p.bytes_total)
                std::fputc('\n', stderr);
            std::fflush(stderr);
            return;
        }
        // Cuts down to whole tenths, so 37% counts as 3 and prints as 30%. A line appears only
        // when the tenth changes, which keeps a log to a few lines; a jump over several tenths
        // prints just the one reached.
        int tenth = static_cast<int>(share * 10);
        if (tenth != *last_tenth) {
            *last_tenth = tenth;
            std::fprintf(stderr, "upload: %d%% (%zu of %zu bytes)\n", tenth * 10, p.bytes_sent,
                         p.bytes_total);
        }
    };
}

// Reads the file and builds the complete stream when the step is made. An unknown kind or a
// missing, empty or oversized file is thus refused before any subcommand has reached the board.
Step upload_step(const std::string& kind_name, const std::string& path, bool json) {
    const UploadKind* kind = find_upload_kind(kind_name);
    if (kind == nullptr)
        throw Refused("unknown upload '" + kind_name + "' (program, table or gpio)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Refused("cannot read " + path);
    // Stream buffer iterators take every byte as it is, whitespace included. The extra parentheses
    // around the first argument keep the line from being parsed as a function declaration.
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (file.empty())
        throw Refused(path + " is empty: the board would install an empty file");
    if (file.size() > kMaxUploadSize)
        throw Refused(path + " is too large to upload");
    // Held by a shared pointer so that copies of the step share one stream instead of duplicating
    // its data.
    auto stream = std::make_shared<UploadStream>(build_upload_stream(file));
    return [=](Connection& c) {
        // Each run gets a fresh printer, so the tenths of one upload do not suppress the lines of
        // the next.
        UploadResult r = upload(c.board().link(), *kind, *stream, progress_printer());
        if (json)
            print_json({{"upload", kind->name},
                        {"bytes", stream->file_size},
                        {"checksum", stream->checksum},
                        {"installed", r.installed},
                        {"message", r.message}});
        else if (r.installed)
            std::printf("%s: %u bytes installed\n", path.c_str(), stream->file_size);
        // Thrown after the JSON has been printed, so a caller gets the result document and also
        // exit status 3. The steps after this one do not run.
        if (!r.installed)
            throw Refused("the board refused " + path + ": " + r.message);
    };
}

// An acknowledgement is reduced to a flag; a data reply shows its bytes as numbers.
ordered_json reply_json(const Reply& r) {
    if (r.is_ack)
        return {{"ack", true}};
    return {{"data", r.bytes}};
}

} // namespace

int run(int argc, char** argv) {
    CLI::App app{"Controls the C812A board over its command line: named settings, status, the "
                 "mode table, registers, I2C devices and uploads."};
    app.set_version_flag("--tool-version", "c812ctl 1.0");
    app.require_subcommand(1, 0);
    GlobalOptions o;
    auto* port = app.add_option("--port", o.port, "serial device of the board (e.g. /dev/ttyUSB0)");
    app.add_option("--baud", o.baud, "baud rate of --port")->capture_default_str();
    auto* sim =
        app.add_option("--sim", o.sim_board,
                       "start C812A --sim on a pseudo-terminal (optionally with a board file)")
            ->expected(0, 1);
    port->excludes(sim);
    app.add_option("--board-program", o.program, "the C812A executable for --sim");
    app.add_option("--sim-dir", o.sim_dir,
                   "working directory of the simulated board, kept (default: a temporary one)");
    app.add_option("--trace", o.trace, "device trace file of the simulated board");
    app.add_option("--timeout", o.timeout_ms, "milliseconds to wait for each answer of the board")
        ->capture_default_str()
        ->check(CLI::Range(1, 600000));
    app.add_flag("--json", o.json, "print what is read as JSON");

    std::vector<std::function<Step()>> makers;
    auto selection_options = [](CLI::App* sub, Selection& s) {
        sub->add_option("--channel", s.channel, "channel 0 or 1")->check(CLI::Range(0, 1));
        sub->add_option("--output", s.output, "output 1 or 2")->check(CLI::Range(1, 2));
    };
    // Options live as long as the parse; each subcommand keeps its own.
    std::vector<std::unique_ptr<Selection>> selections;
    std::vector<std::unique_ptr<std::vector<std::string>>> lists;
    auto new_selection = [&] {
        return selections.emplace_back(std::make_unique<Selection>()).get();
    };
    auto new_list = [&] {
        return lists.emplace_back(std::make_unique<std::vector<std::string>>()).get();
    };
    // Single positionals, so that a following subcommand is not taken as one of them.
    auto positionals = [&](CLI::App* sub, std::vector<std::string> names, std::size_t required) {
        auto* values = new_list();
        values->resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* opt = sub->add_option(names[i], (*values)[i]);
            if (i < required)
                opt->required();
        }
        sub->fallthrough();
        return values;
    };

    std::string setting_names = "Settings:";
    for (const Setting& s : settings())
        setting_names += " " + std::string(s.name);
    std::string action_names = "Actions:";
    for (const Action& a : actions())
        action_names += " " + std::string(a.name);
    {
        auto* sub =
            app.add_subcommand("list", "every setting of the channel and output with its value");
        Selection* s = new_selection();
        selection_options(sub, *s);
        auto all = std::make_shared<bool>(false);
        sub->add_flag("--all", *all, "add the status of both inputs and outputs");
        sub->final_callback(
            [&, s, all] { makers.push_back([&, s, all] { return list_step(*s, *all, o.json); }); });
    }
    {
        auto* sub = app.add_subcommand("get", "read settings");
        sub->footer(setting_names + "\nc812ctl reference describes each.");
        Selection* s = new_selection();
        selection_options(sub, *s);
        auto* names = new_list();
        sub->add_option("NAME", *names, "setting names")->required();
        sub->final_callback([&, s, names] {
            makers.push_back([&, s, names] { return get_step(*names, *s, o.json); });
        });
    }
    {
        auto* sub = app.add_subcommand("set", "change settings; values in their natural units");
        sub->footer(setting_names +
                    "\nc812ctl list shows the ranges, c812ctl reference the frames.");
        Selection* s = new_selection();
        selection_options(sub, *s);
        auto* items = new_list();
        sub->add_option("NAME=VALUE", *items, "settings and their values")->required();
        sub->final_callback(
            [&, s, items] { makers.push_back([&, s, items] { return set_step(*items, *s); }); });
    }
    {
        auto* sub = app.add_subcommand("do", "run an action (see reference)");
        sub->footer(action_names);
        Selection* s = new_selection();
        selection_options(sub, *s);
        auto* args = positionals(sub, {"ACTION", "ARG"}, 1);
        sub->final_callback([&, s, args] {
            makers.push_back([&, s, args] { return do_step((*args)[0], (*args)[1], *s, o.json); });
        });
    }
    app.add_subcommand("status", "inputs, signals and outputs")->final_callback([&] {
        makers.push_back(
            [&] { return Step([&](Connection& c) { print_status(c.board(), o.json); }); });
    });
    app.add_subcommand("version", "firmware version of the board")->final_callback([&] {
        makers.push_back([&] {
            return Step([&](Connection& c) {
                std::string v = c.board().version();
                if (o.json)
                    print_json({{"firmware", v}});
                else
                    std::printf("firmware version %s\n", v.c_str());
            });
        });
    });
    {
        auto* sub = app.add_subcommand("formats", "the board's mode table, row by row");
        auto csv = std::make_shared<std::string>();
        sub->add_option("--csv", *csv, "write the table as CSV to FILE (- for standard output)");
        sub->final_callback(
            [&, csv] { makers.push_back([&, csv] { return formats_step(*csv, o.json); }); });
    }
    {
        auto* reg = app.add_subcommand("reg", "chip registers (no channel offset)");
        reg->require_subcommand(1, 1);
        reg->fallthrough();
        auto* read = reg->add_subcommand("read", "read BANK REG [WIDTH] (1, 2 or 4 bytes)");
        auto* args = positionals(read, {"BANK", "REG", "WIDTH"}, 2);
        read->final_callback([&, args] {
            makers.push_back([&, args] {
                int bank = static_cast<int>(number((*args)[0], 0, 255, "bank"));
                int r = static_cast<int>(number((*args)[1], 0, 255, "register"));
                int width =
                    (*args)[2].empty() ? 1 : static_cast<int>(number((*args)[2], 1, 4, "width"));
                if (r + width > 256)
                    throw Refused("register " + (*args)[1] + " and width " + std::to_string(width) +
                                  " run past the bank");
                return Step([&, bank, r, width](Connection& c) {
                    RegisterAccess regs(c.board().link());
                    long v = regs.read(bank, r, width);
                    if (o.json)
                        print_json(
                            {{"bank", bank}, {"register", r}, {"width", width}, {"value", v}});
                    else
                        std::printf("0x%0*lX\n", 2 * width, v);
                });
            });
        });
        auto* write =
            reg->add_subcommand("write", "write BANK REG VALUE [WIDTH] (value up to 0xFFFF)");
        auto* wargs = positionals(write, {"BANK", "REG", "VALUE", "WIDTH"}, 3);
        write->final_callback([&, wargs] {
            makers.push_back([&, wargs] {
                int bank = static_cast<int>(number((*wargs)[0], 0, kConsoleBanks - 1, "bank"));
                int r = static_cast<int>(number((*wargs)[1], 0, 255, "register"));
                int value = static_cast<int>(number((*wargs)[2], 0, 0xFFFF, "value"));
                int width = !(*wargs)[3].empty()
                                ? static_cast<int>(number((*wargs)[3], 1, 4, "width"))
                                : (value > 0xFF ? 2 : 1);
                if (width != 1 && width != 2 && width != 4)
                    throw Refused("width: 1, 2 or 4 bytes");
                if (width == 1 && value > 0xFF)
                    throw Refused("value: '" + (*wargs)[2] + "' does not fit one byte");
                return Step([=](Connection& c) {
                    RegisterAccess(c.board().link()).write(bank, r, value, width);
                });
            });
        });
        auto* dump = reg->add_subcommand("dump", "registers 0x00-0x7F of BANK");
        auto* dargs = positionals(dump, {"BANK"}, 1);
        dump->final_callback([&, dargs] {
            makers.push_back([&, dargs] {
                int bank = static_cast<int>(number((*dargs)[0], 0, kConsoleBanks - 1, "bank"));
                return Step([&, bank](Connection& c) {
                    print_dump(RegisterAccess(c.board().link()).dump(bank), o.json,
                               "bank " + std::to_string(bank));
                });
            });
        });
    }
    {
        std::string names;
        for (const I2cDevice& d : i2c_devices())
            names += (names.empty() ? "" : ", ") + std::string(d.name);
        auto* i2c = app.add_subcommand("i2c", "registers of the I2C devices: " + names);
        i2c->require_subcommand(1, 1);
        i2c->fallthrough();
        auto* read = i2c->add_subcommand("read", "read DEVICE REG");
        auto* args = positionals(read, {"DEVICE", "REG"}, 2);
        read->final_callback([&, args] {
            makers.push_back([&, args] {
                const I2cDevice& d = i2c_device_named((*args)[0]);
                int r = static_cast<int>(number((*args)[1], 0, 255, "register"));
                return Step([&, r, dev = &d](Connection& c) {
                    int v = RegisterAccess(c.board().link()).i2c_read(*dev, r);
                    if (o.json)
                        print_json({{"device", dev->name}, {"register", r}, {"value", v}});
                    else
                        std::printf("0x%02x\n", v);
                });
            });
        });
        auto* write = i2c->add_subcommand("write", "write DEVICE REG VALUE");
        auto* wargs = positionals(write, {"DEVICE", "REG", "VALUE"}, 3);
        write->final_callback([&, wargs] {
            makers.push_back([&, wargs] {
                const I2cDevice& d = i2c_device_named((*wargs)[0]);
                int r = static_cast<int>(number((*wargs)[1], 0, 255, "register"));
                int v = static_cast<int>(number((*wargs)[2], 0, 255, "value"));
                return Step([r, v, dev = &d](Connection& c) {
                    RegisterAccess(c.board().link()).i2c_write(*dev, r, v);
                });
            });
        });
        auto* dump = i2c->add_subcommand("dump", "every register of DEVICE");
        auto* dargs = positionals(dump, {"DEVICE"}, 1);
        dump->final_callback([&, dargs] {
            makers.push_back([&, dargs] {
                const I2cDevice& d = i2c_device_named((*dargs)[0]);
                return Step([&, dev = &d](Connection& c) {
                    print_dump(RegisterAccess(c.board().link()).i2c_dump(*dev), o.json,
                               std::string(dev->name));
                });
            });
        });
    }
    {
        auto* sub =
            app.add_subcommand("upload", "install a file on the board: program, table or gpio");
        auto* args = positionals(sub, {"KIND", "FILE"}, 2);
        sub->final_callback([&, args] {
            makers.push_back([&, args] { return upload_step((*args)[0], (*args)[1], o.json); });
        });
    }
    {
        auto* sub = app.add_subcommand("raw", "send GROUP FUNC [B4 B5 B6] and show the replies");
        auto* args = positionals(sub, {"GROUP", "FUNC", "B4", "B5", "B6"}, 2);
        sub->final_callback([&, args] {
            makers.push_back([&, args] {
                std::array<std::uint8_t, 5> b{};
                const char* what[] = {"group", "function", "b4", "b5", "b6"};
                for (std::size_t i = 0; i < args->size(); ++i) {
                    if (!(*args)[i].empty())
                        b[i] = static_cast<std::uint8_t>(number((*args)[i], 0, 255, what[i]));
                }
                return Step([&, b](Connection& c) {
                    Received r = c.board().link().exchange(Command{b[0], b[1], b[2], b[3], b[4]});
                    if (o.json) {
                        ordered_json replies = ordered_json::array();
                        for (const Reply& x : r.replies)
                            replies.push_back(reply_json(x));
                        print_json({{"replies", replies}, {"lines", r.lines}});
                        return;
                    }
                    for (const std::string& l : r.lines)
                        std::printf("%s\n", l.c_str());
                    for (const Reply& x : r.replies) {
                        if (x.is_ack)
                            std::printf("ack\n");
                        else
                            std::printf("reply %02x %02x %02x %02x\n", x.bytes[0], x.bytes[1],
                                        x.bytes[2], x.bytes[3]);
                    }
                });
            });
        });
    }
    {
        auto* sub =
            app.add_subcommand("serve", "the control panel in a browser (docs/web-panel.md)");
        auto http = std::make_shared<std::string>(kDefaultHttpAddress);
        sub->add_option("--http", *http,
                        "ADDR:PORT to listen on; an address other than loopback needs the token "
                        "printed at start")
            ->capture_default_str()
            ->check([](const std::string& text) {
                std::string error;
                return parse_http_address(text, error) ? std::string() : error;
            });
        sub->final_callback([&, http] {
            makers.push_back([&, http] {
                std::string error;
                HttpAddress address = *parse_http_address(*http, error);
                return Step([address](Connection& c) {
                    BoardControl& board = c.board();
                    serve_panel(board, c.sim_dir(), address);
                });
            });
        });
    }
    bool reference = false;
    app.add_subcommand("reference", "print the reference of every command the tool knows")
        ->final_callback([&] { reference = true; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? kOk : kUsage;
    }
    if (reference) {
        std::fputs(reference_text().c_str(), stdout);
        if (makers.empty())
            return kOk;
    }
    try {
        std::vector<Step> steps;
        for (auto& make : makers)
            steps.push_back(make());
        if (steps.empty())
            return kOk;
        bool use_sim = sim->count() > 0;
        if (!use_sim && o.port.empty()) {
            std::fprintf(stderr, "c812ctl: give --port DEVICE or --sim\n");
            return kUsage;
        }
        if (!use_sim && (!o.trace.empty() || !o.sim_dir.empty())) {
            std::fprintf(stderr, "c812ctl: --trace and --sim-dir work only with --sim\n");
            return kUsage;
        }
        Connection connection(o, use_sim);
        for (Step& step : steps)
            step(connection);
        std::fflush(stdout);
    } catch (const Refused& e) {
        std::fprintf(stderr, "c812ctl: %s\n", e.what());
        return kRefused;
    } catch (const ConsoleError& e) {
        std::fprintf(stderr, "c812ctl: %s\n", e.what());
        return kRefused;
    } catch (const NoReply& e) {
        std::fprintf(stderr, "c812ctl: %s\n", e.what());
        return kNoReply;
    } catch (const DeviceError& e) {
        std::fprintf(stderr, "c812ctl: %s\n", e.what());
        return kNoDevice;
    }
    return kOk;
}

} // namespace c812::host

int main(int argc, char** argv) {
    return c812::host::run(argc, argv);
}
