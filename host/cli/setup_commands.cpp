#include "setup_commands.h"

#include "board_report.h"
#include "preset.h"
#include "settings_commands.h"
#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace c812::host {
namespace {

// The places and settings of --only: place words, setting names.
PresetSelection parse_only(const std::string& list) {
    PresetSelection all = whole_board();
    if (list.empty())
        return all;
    PresetSelection chosen;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        const struct {
            const char* word;
            std::vector<PresetPlace> places;
        } kWords[] = {
            {"board", {{Scope::System, 0}}},
            {"channels", {{Scope::Channel, 0}, {Scope::Channel, 1}}},
            {"channel0", {{Scope::Channel, 0}}},
            {"channel1", {{Scope::Channel, 1}}},
            {"outputs", {{Scope::Output, 1}, {Scope::Output, 2}}},
            {"output1", {{Scope::Output, 1}}},
            {"output2", {{Scope::Output, 2}}},
        };
        bool place = false;
        for (const auto& w : kWords) {
            if (item == w.word) {
                chosen.places.insert(chosen.places.end(), w.places.begin(), w.places.end());
                place = true;
            }
        }
        if (place)
            continue;
        const Setting& s = setting_named(item);
        if (!kept_in_presets(s))
            throw Refused(item + ": a preset keeps only settings that can be written and read "
                                 "back");
        chosen.only.push_back(&s);
    }
    if (chosen.places.empty())
        chosen.places = all.places;
    return chosen;
}

Preset read_preset_file(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw Refused("cannot read " + path + ": " + std::strerror(errno));
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded())
        throw Refused(path + " is not a JSON document");
    std::vector<std::string> problems;
    std::optional<Preset> preset = parse_preset(document, problems);
    if (!preset)
        throw Refused(
            problems_text(path + " is no preset this tool can load; nothing was sent:", problems));
    return *preset;
}

void print_differences(const std::vector<PresetDifference>& found) {
    for (const PresetDifference& d : found)
        std::printf("%s %s: preset %s, board %s\n", place_name(d.place).c_str(),
                    std::string(d.setting->name).c_str(),
                    with_unit(*d.setting, d.in_preset).c_str(),
                    with_unit(*d.setting, d.on_board).c_str());
}

} // namespace

void add_save(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "save", "write every setting the board can report, per channel, output and board, to a "
                "preset file (docs/presets.md)");
    positionals(t, sub, {"FILE"}, 1);
    sub->add_option("--only")
        ->description("keep only these: board, channels, channel0, channel1, outputs, output1, "
                      "output2 and setting names, comma-separated")
        ->type_name("LIST");
    plan(t, sub, {"save"}, [&t](const Given& g) {
        const std::string path = g.value("FILE");
        const PresetSelection selection = parse_only(g.value("--only"));
        return Step([&t, path, selection](Connection& c) {
            BoardControl& board = c.board();
            const Preset preset = save_preset(board, selection, c.six_axis_sent);
            const ordered_json document = preset_json(board, preset);
            if (auto why = write_whole_file(path, document.dump(2) + "\n"))
                throw Refused(*why);
            if (!t.o.json)
                std::printf("%s: %zu settings saved\n", path.c_str(), preset.values.size());
            return ordered_json{{"file", path}, {"settings", preset.values.size()}};
        });
    });
}

void add_load(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "load", "put a preset file on the board, in the order its settings depend on each "
                "other, and read each back");
    positionals(t, sub, {"FILE"}, 1);
    sub->add_flag("--dry-run")->description("print the frames it would send, send none");
    sub->add_flag("--force")->description("load a preset saved from another firmware version");
    plan(t, sub, {"load"}, [&t](const Given& g) {
        const std::string path = g.value("FILE");
        auto preset = std::make_shared<Preset>(read_preset_file(path));
        const bool dry_run = g.has("--dry-run");
        const bool force = g.has("--force");
        return Step([&t, path, preset, dry_run, force](Connection& c) {
            BoardControl& board = c.board();
            const std::string firmware = board.version();
            if (from_other_firmware(*preset, firmware) && !force)
                throw Refused(path + " was saved from firmware " + preset->firmware +
                              ", the board runs " + firmware +
                              "; nothing was sent (--force loads it all the same)");
            std::vector<std::string> problems;
            const std::vector<PresetStep> steps = plan_load(board, *preset, problems);
            if (!problems.empty())
                throw Refused(problems_text(
                    path + " cannot be loaded on this board; nothing was sent:", problems));
            ordered_json sent = ordered_json::array();
            for (const PresetStep& s : steps) {
                ordered_json step = {{"step", s.what}};
                std::vector<std::string> frames;
                if (!s.line.empty())
                    frames.push_back(s.line);
                else
                    for (const auto& [setting, value] : s.values)
                        frames.push_back(std::string(setting->name) + "=" +
                                         format_value(*setting, value));
                step[s.line.empty() ? "settings" : "frame"] =
                    s.line.empty() ? ordered_json(frames) : ordered_json(s.line);
                sent.push_back(step);
                if (dry_run && !t.o.json) {
                    std::printf("%s\n", s.what.c_str());
                    for (const std::string& f : frames)
                        std::printf("  %s\n", f.c_str());
                }
                if (!dry_run)
                    apply_step(board, s);
            }
            for (const auto& [channel, set] : preset->six_axis)
                if (!dry_run)
                    c.six_axis_sent[channel] = set;
            ordered_json result = {{"file", path}, {"dry-run", dry_run}, {"steps", sent}};
            if (dry_run)
                return result;
            const std::vector<PresetDifference> kept = differences(board, *preset);
            result["kept-otherwise"] = differences_json(kept);
            if (!kept.empty()) {
                std::string text = path + " was sent; the board kept " +
                                   std::to_string(kept.size()) + " settings otherwise:";
                for (const PresetDifference& d : kept)
                    text += "\n  " + place_name(d.place) + " " + std::string(d.setting->name) +
                            ": preset " + d.in_preset + ", board " + d.on_board;
                throw Refused(text);
            }
            if (!t.o.json)
                std::printf("%s: %zu settings loaded in %zu steps\n", path.c_str(),
                            preset->values.size(), steps.size());
            return result;
        });
    });
}

void add_diff(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "diff", "list every setting whose value on the board differs from a preset file's");
    positionals(t, sub, {"FILE"}, 1);
    plan(t, sub, {"diff"}, [&t](const Given& g) {
        const std::string path = g.value("FILE");
        auto preset = std::make_shared<Preset>(read_preset_file(path));
        return Step([&t, preset](Connection& c) {
            BoardControl& board = c.board();
            const std::vector<PresetDifference> found = differences(board, *preset);
            if (!t.o.json) {
                print_differences(found);
                if (found.empty())
                    std::printf("no difference\n");
            }
            return ordered_json{{"differences", differences_json(found)}};
        });
    });
}

void add_reset(Tool& t) {
    auto* sub = t.app.add_subcommand(
        "reset", "put settings back to their defaults (as list shows them) and read each back");
    selection_options(sub);
    list_positional(t, sub, "NAME", "setting names", false);
    sub->add_option("--group")
        ->description("every setting of one scope: channel, output or board")
        ->check(CLI::IsMember({"channel", "output", "board"}));
    sub->add_flag("--all")->description("every setting of the channel, the output and the board");
    plan(t, sub, {"reset"}, [&t](const Given& g) {
        const std::vector<std::string> names = g.values("NAME");
        const std::string group = g.value("--group");
        const bool all = g.has("--all");
        std::vector<const Setting*> chosen;
        for (const std::string& n : names) {
            const Setting& setting = setting_named(n);
            if (!setting.settable())
                throw Refused(n + " can only be read");
            if (!setting.has_default)
                throw Refused(n + " has no default: the input or the board decides it");
            chosen.push_back(&setting);
        }
        for (const Setting& setting : settings()) {
            const bool in_group = !group.empty() && scope_name(setting.scope) == group;
            if ((all || in_group) && setting.settable() && setting.has_default &&
                std::find(chosen.begin(), chosen.end(), &setting) == chosen.end())
                chosen.push_back(&setting);
        }
        if (chosen.empty())
            throw UsageError("reset: give setting names, --group or --all");
        const Selection sel = selection(t, g);
        return Step([&t, chosen, sel](Connection& c) {
            std::vector<std::pair<const Setting*, int>> values;
            for (const Setting* setting : chosen)
                values.emplace_back(setting, *setting->default_value(sel.channel));
            ordered_json j = set_and_read_back(c.board(), values, sel);
            if (!t.o.json)
                std::printf("%zu settings back at their defaults\n", values.size());
            return j;
        });
    });
}

} // namespace c812::host
