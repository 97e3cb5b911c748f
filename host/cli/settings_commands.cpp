#include "settings_commands.h"

#include "board_report.h"
#include "setting_listing.h"
#include "status_commands.h"
#include "verified_set.h"

#include <algorithm>
#include <cstdio>

namespace c812::host {

namespace {

std::string default_text(const Setting& s, const Selection& sel) {
    std::optional<int> d = s.default_value(sel.channel);
    return d ? with_unit(s, format_value(s, *d)) : "";
}

ordered_json listing(BoardControl& board, const Selection& sel, bool json) {
    const std::vector<std::optional<int>> values = listed_values(board, sel);
    const std::span<const Setting> all = settings();
    auto value_of = [&](const Setting& s) {
        return values[static_cast<std::size_t>(&s - all.data())];
    };
    ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
    ordered_json list = ordered_json::array();
    for (const Setting& s : all)
        list.push_back(setting_entry_json(board, s, sel, value_of(s)));
    j["settings"] = list;
    if (json)
        return j;
    std::printf("channel %d, output %d\n", sel.channel, sel.output);
    for (const SettingGroup& group : setting_groups()) {
        std::printf("\n%s\n", std::string(group.name).c_str());
        for (const Setting* s : group.settings) {
            std::string value = s->read_clears   ? "(not read: reading clears it)"
                                : !s->readable() ? "(write only)"
                                : value_of(*s)   ? text_value(board, *s, *value_of(*s))
                                                 : "(no answer)";
            std::string type = "(" + std::string(type_name(s->type)) + ")";
            std::string notes = "[" + describe_range(*s) + "]";
            if (std::string d = default_text(*s, sel); !d.empty())
                notes += " default=" + d;
            if (!s->settable())
                notes += " read-only";
            std::printf("%24s %-9s: %-24s %s\n", std::string(s->name).c_str(), type.c_str(),
                        value.c_str(), notes.c_str());
        }
    }
    return nullptr;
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

} // namespace

ordered_json set_and_read_back(BoardControl& board,
                               const std::vector<std::pair<const Setting*, int>>& values,
                               const Selection& sel) {
    set_verified(board, values, sel);
    ordered_json j = {{"channel", sel.channel}, {"output", sel.output}};
    j["settings"] = ordered_json::object();
    for (const auto& [setting, value] : values)
        j["settings"][std::string(setting->name)] = setting_json(board, *setting, value);
    return j;
}

void add_list(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "list", "every setting of the channel and output with its value, default and range, "
                "and the read-only values");
    selection_options(sub);
    sub->add_flag("--all")->description("add the status of both inputs and outputs");
    plan(t, sub, {"list"}, [&t](const Given& g) {
        Selection sel = selection(t, g);
        const bool all = g.has("--all");
        return Step([&t, sel, all](Connection& c) {
            ordered_json j = listing(c.board(), sel, t.o.json);
            if (all) {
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
    selection_options(sub);
    list_positional(t, sub, "NAME", "setting names");
    plan(t, sub, {"get"}, [&t](const Given& g) {
        std::vector<const Setting*> wanted;
        for (const std::string& n : g.values("NAME")) {
            const Setting& setting = setting_named(n);
            if (!setting.readable())
                throw Refused(n + ": the board cannot report this setting");
            wanted.push_back(&setting);
        }
        Selection sel = selection(t, g);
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

void add_set(Tool& t) {
    auto* sub = t.app.add_subcommand("set", "change settings; values in their natural units");
    sub->footer(setting_names() + "\nc812ctl list shows the ranges, c812ctl reference the frames.");
    selection_options(sub);
    list_positional(t, sub, "NAME=VALUE", "settings and their values");
    plan(t, sub, {"set"}, [&t](const Given& g) {
        std::vector<SetItem> parsed = parse_set_items(g.values("NAME=VALUE"));
        Selection sel = selection(t, g);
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
            return set_and_read_back(board, values, sel);
        });
    });
}

void add_do(Tool& t) {
    std::string action_names = "Actions:";
    for (const Action& a : actions())
        action_names += " " + std::string(a.name);
    auto* sub = t.app.add_subcommand("do", "run an action (see reference)");
    sub->footer(action_names);
    selection_options(sub);
    positionals(t, sub, {"ACTION", "ARG"}, 1);
    plan(t, sub, {"do"}, [&t](const Given& g) {
        const std::string name = g.value("ACTION");
        const std::string arg = g.value("ARG");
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
        Selection sel = selection(t, g);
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

} // namespace c812::host
