#include "preset.h"

#include "board_report.h"
#include "long_frames.h"
#include "setting_values.h"
#include "utc_time.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace c812::host {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kFormatName = "c812-preset";

// The channel settings the fast sync (group 0xF1) carries, in its field
// order from byte 8 on, one 16-bit field each.
constexpr std::array<std::string_view, 45> kFastSyncFields = {
    "crop-x",
    "crop-y",
    "crop-width",
    "crop-height",
    "window-x",
    "window-y",
    "window-width",
    "window-height",
    "input-format",
    "brightness-r",
    "brightness-g",
    "brightness-b",
    "contrast-r",
    "contrast-g",
    "contrast-b",
    "chroma-y",
    "chroma-u",
    "chroma-v",
    "hue",
    "color-temp",
    "color-correction-blue",
    "color-correction-green",
    "color-correction-skin",
    "gamma",
    "sharpness-h",
    "sharpness-v",
    "nr-h",
    "nr-v",
    "nr-temporal",
    "nr-block",
    "nr-mosquito",
    "nr-combing",
    "upside-down",
    "flip",
    "rotate",
    "invert",
    "deinterlace",
    "deinterlace-delay",
    "pulldown-22",
    "pulldown-22-time",
    "pulldown-32",
    "pulldown-32-time",
    "motion-sensitivity",
    "diagonal",
    "segmented-frame",
};
constexpr std::size_t kFastSyncBytes = 98;
constexpr std::uint8_t kFastSync = 0xF1;

bool carried_by_fast_sync(const Setting& s) {
    return std::find(kFastSyncFields.begin(), kFastSyncFields.end(), s.name) !=
           kFastSyncFields.end();
}

Selection selection_of(const PresetPlace& p) {
    Selection sel;
    if (p.scope == Scope::Channel)
        sel.channel = p.index;
    if (p.scope == Scope::Output)
        sel.output = p.index;
    return sel;
}

std::string section_key(const PresetPlace& p) {
    return std::to_string(p.index);
}

// The sync widths before the back porches: a back porch is stored as a
// start counted from the sync width in force.
int timing_rank(const Setting& s) {
    return s.name == "timing-hbackporch" || s.name == "timing-vbackporch" ? 1 : 0;
}

void read_section(const json& section, PresetPlace place, Preset& preset,
                  std::vector<std::string>& problems) {
    const std::string where = place_name(place);
    if (!section.is_object()) {
        problems.push_back(where + ": an object of settings by name");
        return;
    }
    for (const auto& [name, value] : section.items()) {
        const Setting* s = find_setting(name);
        if (s == nullptr) {
            problems.push_back(where + ": unknown setting '" + name + "'");
            continue;
        }
        if (!s->settable()) {
            problems.push_back(where + ": " + name + " can only be read");
            continue;
        }
        if (s->scope != place.scope) {
            problems.push_back(where + ": " + name + " is a setting of " +
                               std::string(scope_name(s->scope)) + ", not of " + where);
            continue;
        }
        PresetValue v{place, s, 0, {}};
        const json& given = s->type == Type::Format && value.is_object() && value.contains("row")
                                ? value["row"]
                                : value;
        // What is neither a number, a name nor true/false is no value of
        // any setting; a number it cannot be says why.
        if (!given.is_primitive() || given.is_null()) {
            problems.push_back(where + ": " + name + ": " + value.dump() + " is no value of it (" +
                               describe_range(*s) + ")");
            continue;
        }
        std::string why;
        std::optional<std::string> text = json_value_text(given, name, describe_range(*s), s->unit,
                                                          s->type == Type::Hundredths, why);
        if (!text) {
            problems.push_back(where + ": " + why);
            continue;
        }
        if (s->type == Type::Format) {
            v.format = *text;
        } else {
            std::string error;
            std::optional<int> parsed = parse_value(*s, *text, error);
            if (!parsed) {
                problems.push_back(where + ": " + error);
                continue;
            }
            v.value = *parsed;
        }
        preset.values.push_back(std::move(v));
    }
}

std::vector<PresetPlace> places_of(const json& document, std::string_view key, Scope scope,
                                   int first, std::vector<std::string>& problems) {
    std::vector<PresetPlace> places;
    if (!document.contains(key))
        return places;
    const json& sections = document[std::string(key)];
    if (!sections.is_object()) {
        problems.push_back(
            std::string(key) + ": an object by " +
            (scope == Scope::Channel ? "channel (\"0\", \"1\")" : "output (\"1\", \"2\")"));
        return places;
    }
    for (const auto& [index, section] : sections.items()) {
        if (index != std::to_string(first) && index != std::to_string(first + 1)) {
            problems.push_back(std::string(key) + ": no " +
                               (scope == Scope::Channel ? "channel " : "output ") + index);
            continue;
        }
        places.push_back({scope, std::stoi(index)});
    }
    return places;
}

} // namespace

PresetSelection whole_board() {
    return {{{Scope::System, 0},
             {Scope::Channel, 0},
             {Scope::Channel, 1},
             {Scope::Output, 1},
             {Scope::Output, 2}},
            {}};
}

bool kept_in_presets(const Setting& s) {
    return s.settable() && s.readable() && !s.read_clears;
}

std::string problems_text(std::string heading, const std::vector<std::string>& problems) {
    for (const std::string& p : problems)
        heading += "\n  " + p;
    return heading;
}

bool from_other_firmware(const Preset& preset, const std::string& board_firmware) {
    return !preset.firmware.empty() && preset.firmware != board_firmware;
}

std::string place_name(const PresetPlace& place) {
    switch (place.scope) {
    case Scope::Channel:
        return "channel " + std::to_string(place.index);
    case Scope::Output:
        return "output " + std::to_string(place.index);
    case Scope::System:
        break;
    }
    return "board";
}

Preset save_preset(BoardControl& board, const PresetSelection& selection,
                   const std::map<int, SixAxisSet>& six_axis) {
    Preset preset;
    preset.firmware = board.version();
    preset.saved = utc_time(std::chrono::system_clock::now());
    // Read only when a format is saved: it tells whether the format is in force.
    std::optional<BoardStatus> status;
    for (const PresetPlace& place : selection.places) {
        std::vector<const Setting*> wanted;
        for (const Setting& s : settings()) {
            const bool listed =
                selection.only.empty() ||
                std::find(selection.only.begin(), selection.only.end(), &s) != selection.only.end();
            if (s.scope == place.scope && kept_in_presets(s) && listed)
                wanted.push_back(&s);
        }
        const std::vector<std::optional<int>> got = board.get(wanted, selection_of(place));
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const Setting& s = *wanted[i];
            if (!got[i])
                throw NoReply(place_name(place) + ": " + std::string(s.name) +
                              ": the board's reply does not fit its query");
            // A board answers row 0 for a format never set: only a format in
            // force is kept, the timing otherwise.
            if (s.type == Type::Format) {
                if (!status)
                    status = board.status();
                const auto out =
                    std::find_if(status->outputs.begin(), status->outputs.end(),
                                 [&](const OutputStatus& o) { return o.output == place.index; });
                if (out == status->outputs.end() || out->format_row != *got[i])
                    continue;
            }
            preset.values.push_back({place, &s, *got[i], {}});
        }
        if (place.scope == Scope::Channel && selection.only.empty()) {
            const auto sent = six_axis.find(place.index);
            if (sent != six_axis.end())
                preset.six_axis[place.index] = sent->second;
        }
    }
    return preset;
}

ordered_json preset_json(BoardControl& board, const Preset& preset) {
    ordered_json j = {{"format", kFormatName},
                      {"version", preset.version},
                      {"firmware", preset.firmware},
                      {"saved", preset.saved}};
    for (const PresetValue& v : preset.values) {
        const ordered_json value = setting_json(board, *v.setting, v.value);
        if (v.place.scope == Scope::System)
            j["board"][std::string(v.setting->name)] = value;
        else
            j[v.place.scope == Scope::Channel ? "channels" : "outputs"][section_key(v.place)]
             [std::string(v.setting->name)] = value;
    }
    for (const auto& [channel, set] : preset.six_axis)
        j["six-axis"][std::to_string(channel)] = six_axis_json(set);
    return j;
}

std::optional<Preset> parse_preset(const json& document, std::vector<std::string>& problems) {
    const std::size_t before = problems.size();
    if (!document.is_object()) {
        problems.push_back("a preset is a JSON object");
        return std::nullopt;
    }
    Preset preset;
    for (const auto& [key, value] : document.items()) {
        static constexpr std::string_view kKeys[] = {"format", "version",  "firmware", "saved",
                                                     "board",  "channels", "outputs",  "six-axis"};
        if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
            problems.push_back("unknown field '" + key + "'");
    }
    const json format = document.value("format", json());
    if (!format.is_string() || format.get<std::string>() != kFormatName)
        problems.push_back("\"format\" is not \"" + std::string(kFormatName) + "\"");
    const json version = document.value("version", json());
    if (!version.is_number_integer() || version.get<long long>() < 1)
        problems.push_back("\"version\" is no preset version");
    else if (version.get<long long>() > kPresetVersion)
        problems.push_back("version " + version.dump() + " is newer than this tool reads (up to " +
                           std::to_string(kPresetVersion) + ")");
    else
        preset.version = version.get<int>();
    if (document.contains("firmware") && !document["firmware"].is_string())
        problems.push_back("\"firmware\" is not a text");
    preset.firmware = document.value("firmware", json("")).is_string()
                          ? document.value("firmware", std::string())
                          : std::string();
    if (document.contains("saved") && document["saved"].is_string())
        preset.saved = document["saved"].get<std::string>();
    if (document.contains("board"))
        read_section(document["board"], {Scope::System, 0}, preset, problems);
    for (PresetPlace p : places_of(document, "channels", Scope::Channel, 0, problems))
        read_section(document["channels"][section_key(p)], p, preset, problems);
    for (PresetPlace p : places_of(document, "outputs", Scope::Output, 1, problems))
        read_section(document["outputs"][section_key(p)], p, preset, problems);
    for (PresetPlace p : places_of(document, "six-axis", Scope::Channel, 0, problems)) {
        std::string error;
        std::optional<SixAxisSet> set =
            parse_six_axis(document["six-axis"][section_key(p)], SixAxisSet{}, error);
        if (set)
            preset.six_axis[p.index] = *set;
        else
            problems.push_back("six-axis of " + place_name(p) + ": " + error);
    }
    if (problems.size() != before)
        return std::nullopt;
    return preset;
}

std::vector<PresetStep> plan_load(BoardControl& board, const Preset& preset,
                                  std::vector<std::string>& problems) {
    std::map<PresetPlace, std::vector<std::pair<const Setting*, int>>> by_place;
    for (const PresetValue& v : preset.values) {
        int value = v.value;
        if (v.setting->type == Type::Format) {
            std::optional<int> row = board.find_format(v.format);
            if (!row) {
                problems.push_back(place_name(v.place) + ": " + std::string(v.setting->name) +
                                   ": no format '" + v.format + "' in the board's mode table");
                continue;
            }
            value = *row;
        }
        by_place[v.place].emplace_back(v.setting, value);
    }
    if (!problems.empty())
        return {};
    std::vector<PresetStep> steps;
    // Takes the values of place that pick accepts, in the order given.
    auto step = [&](const PresetPlace& place, const std::string& what, auto pick) {
        auto found = by_place.find(place);
        if (found == by_place.end())
            return;
        PresetStep s{place_name(place) + ": " + what, selection_of(place), {}, {}};
        std::vector<std::pair<const Setting*, int>>& left = found->second;
        for (auto it = left.begin(); it != left.end();) {
            if (pick(*it->first)) {
                s.values.push_back(*it);
                it = left.erase(it);
            } else {
                ++it;
            }
        }
        if (!s.values.empty())
            steps.push_back(std::move(s));
    };
    const PresetPlace board_place{Scope::System, 0};
    const PresetPlace channels[] = {{Scope::Channel, 0}, {Scope::Channel, 1}};
    const PresetPlace outputs[] = {{Scope::Output, 1}, {Scope::Output, 2}};
    auto named = [](std::string_view name) {
        return [name](const Setting& s) { return s.name == name; };
    };
    step(board_place, "layout", named("layout"));
    for (const PresetPlace& c : channels)
        step(c, "input", named("input"));
    for (const PresetPlace& o : outputs)
        step(o, "format", [](const Setting& s) { return s.type == Type::Format; });
    for (const PresetPlace& o : outputs) {
        auto found = by_place.find(o);
        if (found != by_place.end())
            std::stable_sort(found->second.begin(), found->second.end(),
                             [](const auto& a, const auto& b) {
                                 return timing_rank(*a.first) < timing_rank(*b.first);
                             });
        step(o, "timing and the rest", [](const Setting&) { return true; });
    }
    step(board_place, "the rest", [](const Setting&) { return true; });
    for (const PresetPlace& c : channels) {
        step(c, "settings outside the fast sync",
             [](const Setting& s) { return !carried_by_fast_sync(s); });
        auto found = by_place.find(c);
        if (found == by_place.end() || found->second.empty())
            continue;
        // The frame carries every field: those the preset lacks keep what
        // the board holds, or their default where it cannot report them.
        std::array<int, kFastSyncFields.size()> fields{};
        std::vector<const Setting*> to_read;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const Setting& s = *find_setting(kFastSyncFields[f]);
            auto given = std::find_if(found->second.begin(), found->second.end(),
                                      [&](const auto& v) { return v.first == &s; });
            if (given != found->second.end())
                fields[f] = given->second;
            else if (s.readable())
                to_read.push_back(&s);
            else
                fields[f] = s.default_value(c.index).value_or(0);
        }
        const std::vector<std::optional<int>> now = board.get(to_read, selection_of(c));
        for (std::size_t i = 0; i < to_read.size(); ++i) {
            if (!now[i])
                throw NoReply(place_name(c) + ": " + std::string(to_read[i]->name) +
                              ": the board's reply does not fit its query");
            const auto at =
                std::find(kFastSyncFields.begin(), kFastSyncFields.end(), to_read[i]->name);
            fields[static_cast<std::size_t>(at - kFastSyncFields.begin())] = *now[i];
        }
        std::array<std::uint8_t, kFastSyncBytes> bytes{};
        bytes[2] = kFastSync;
        bytes[7] = static_cast<std::uint8_t>(c.index);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const auto word = static_cast<std::uint16_t>(fields[f]);
            bytes[8 + 2 * f] = static_cast<std::uint8_t>(word & 0xFF);
            bytes[9 + 2 * f] = static_cast<std::uint8_t>(word >> 8);
        }
        PresetStep s{place_name(c) + ": picture, windows, noise reduction, deinterlacer and flips "
                                     "in one fast sync",
                     selection_of(c), found->second, ":TOVC0200"};
        for (std::uint8_t b : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            s.line += hex;
        }
        steps.push_back(std::move(s));
        found->second.clear();
    }
    for (const auto& [channel, set] : preset.six_axis)
        steps.push_back({place_name({Scope::Channel, channel}) + ": six-axis colour adjustment",
                         {channel, 1},
                         {},
                         six_axis_frame(set, channel)});
    return steps;
}

void apply_step(BoardControl& board, const PresetStep& step) {
    if (step.line.empty())
        board.set(step.values, step.selection);
    else
        send_long_frame(board.link(), step.selection.channel, step.line, step.what);
}

std::vector<PresetDifference> differences(BoardControl& board, const Preset& preset) {
    std::map<PresetPlace, std::vector<const PresetValue*>> by_place;
    for (const PresetValue& v : preset.values) {
        if (v.setting->readable() && !v.setting->read_clears)
            by_place[v.place].push_back(&v);
    }
    std::vector<PresetDifference> found;
    for (const auto& [place, values] : by_place) {
        std::vector<const Setting*> wanted;
        for (const PresetValue* v : values)
            wanted.push_back(v->setting);
        const std::vector<std::optional<int>> now = board.get(wanted, selection_of(place));
        for (std::size_t i = 0; i < values.size(); ++i) {
            const PresetValue& v = *values[i];
            int expected = v.value;
            if (v.setting->type == Type::Format)
                expected = board.find_format(v.format).value_or(-1);
            if (now[i] && read_code(*v.setting, *now[i]) == read_code(*v.setting, expected))
                continue;
            found.push_back(
                {place, v.setting,
                 v.setting->type == Type::Format ? v.format : format_value(*v.setting, expected),
                 now[i] ? format_value(*v.setting, *now[i]) : "no answer"});
        }
    }
    return found;
}

nlohmann::ordered_json differences_json(const std::vector<PresetDifference>& found) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PresetDifference& d : found)
        list.push_back({{"place", place_name(d.place)},
                        {"name", d.setting->name},
                        {"preset", d.in_preset},
                        {"board", d.on_board}});
    return list;
}

} // namespace c812::host
