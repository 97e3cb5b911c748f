#include "tool_context.h"

#include "exit_status.h"
#include "transport.h"

#include <algorithm>
#include <optional>

namespace c812::host {

BoardControl& Connection::board() {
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
                    throw UsageError(std::string("the simulated board did not start: ") + e.what());
                throw;
            }
        }
        control_ = std::make_unique<BoardControl>(*link_);
    }
    return *control_;
}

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
namespace {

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

} // namespace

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

} // namespace c812::host
