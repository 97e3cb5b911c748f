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

void selection_options(CLI::App* sub) {
    sub->add_option("--channel", "channel 0 or 1 (default 0)")
        ->type_name("CHANNEL")
        ->check(CLI::Range(0, 1));
    sub->add_option("--output", "output 1 or 2 (default 1)")
        ->type_name("OUTPUT")
        ->check(CLI::Range(1, 2));
}

Given::Given(const CLI::App& sub) {
    for (const CLI::Option* o : sub.get_options()) {
        const std::string name = o->get_name();
        if (o->count() > 0)
            values_[name] = o->results();
        if (!o->get_default_str().empty())
            defaults_[name] = o->get_default_str();
        if (o->get_positional())
            positionals_.push_back(o->count() > 0 ? o->results().back() : std::string());
    }
    auto number_of = [&](const char* name) -> std::optional<int> {
        const CLI::Option* o = sub.get_option_no_throw(name);
        return o != nullptr && o->count() > 0 ? std::optional<int>(o->as<int>()) : std::nullopt;
    };
    channel = number_of("--channel");
    output = number_of("--output");
}

std::string Given::value(const std::string& name) const {
    if (auto at = values_.find(name); at != values_.end() && !at->second.empty())
        return at->second.back();
    auto d = defaults_.find(name);
    return d != defaults_.end() ? d->second : std::string();
}

std::vector<std::string> Given::values(const std::string& name) const {
    auto at = values_.find(name);
    return at != values_.end() ? at->second : std::vector<std::string>();
}

bool Given::has(const std::string& name) const {
    return values_.count(name) > 0;
}

namespace {

int selected(const Tool& t, std::optional<int> own, CLI::Option* global, int global_value,
             std::optional<int> Given::*member, int fallback, const std::string& option) {
    if (own)
        return *own;
    if (global->count() > 0)
        return global_value;
    std::optional<int> given;
    for (const Planned& other : t.planned) {
        const std::optional<int> v = other.given.*member;
        if (!v)
            continue;
        if (given && *given != *v)
            throw UsageError("subcommands were given different " + option + " values: give " +
                             option + " before the subcommands or to each");
        given = v;
    }
    return given.value_or(fallback);
}

bool names_subcommand(const CLI::App& app, const std::string& word) {
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->check_name(word))
            return true;
    }
    return false;
}

// During the parse, refuses a word that names a subcommand, so that it
// starts that subcommand; the final check passes the words taken. With
// first_free the first word is taken whatever it is, so that "get status"
// asks for a setting named status.
void stop_at_subcommands(const Tool& t, CLI::Option* opt, bool first_free) {
    opt->check(CLI::Validator(
        [&t, opt, first_free](const std::string& word) {
            const std::vector<std::string>& taken = opt->results();
            if ((first_free && taken.empty()) ||
                std::find(taken.begin(), taken.end(), word) != taken.end() ||
                !names_subcommand(t.app, word))
                return std::string();
            return "'" + word + "' is a subcommand";
        },
        ""));
}

} // namespace

Selection selection(const Tool& t, const Given& g) {
    return {selected(t, g.channel, t.channel, t.o.channel, &Given::channel, Selection{}.channel,
                     "--channel"),
            selected(t, g.output, t.output, t.o.output, &Given::output, Selection{}.output,
                     "--output")};
}

void positionals(const Tool& t, CLI::App* sub, const std::vector<std::string>& names,
                 std::size_t required) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        CLI::Option* opt = sub->add_option(names[i])->type_name("");
        // A required one takes any word: its value check names a wrong one.
        if (i < required)
            opt->required();
        else
            stop_at_subcommands(t, opt, false);
    }
}

void list_positional(const Tool& t, CLI::App* sub, const std::string& name, const std::string& help,
                     bool required) {
    CLI::Option* opt = sub->add_option(name, help)
                           ->type_name("")
                           ->expected(required ? 1 : 0, -1)
                           ->allow_extra_args();
    if (required)
        opt->required();
    // An optional list takes no subcommand's name, not even as its first word.
    stop_at_subcommands(t, opt, required);
}

void plan(Tool& t, CLI::App* sub, std::vector<std::string> key,
          std::function<Step(const Given&)> make, bool needs_board) {
    sub->parse_complete_callback([&t, sub, key, make, needs_board] {
        t.planned.push_back({key, Given(*sub), make, needs_board});
        sub->clear();
    });
}

void subcommand_group(CLI::App* sub) {
    sub->require_subcommand(1, 1);
    sub->parse_complete_callback([sub] { sub->clear(); });
}

std::string setting_names() {
    std::string names = "Settings:";
    for (const Setting& s : settings())
        names += " " + std::string(s.name);
    return names;
}

} // namespace c812::host
