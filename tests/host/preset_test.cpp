// Presets through the host library on the simulated board: what is saved
// comes back after every setting was put to its default, in the order the
// settings depend on, with one fast sync per channel; files that cannot be
// loaded say why and change nothing.
#include "preset.h"

#include "setting_values.h"

#include "host/board_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace c812::host {
namespace {

using nlohmann::json;

struct Change {
    PresetPlace place;
    const char* name;
    const char* value;
};

Selection selection_of(const PresetPlace& p) {
    return {p.scope == Scope::Channel ? p.index : 0, p.scope == Scope::Output ? p.index : 1};
}

class PresetSession : public test::BoardSession {
  protected:
    int value(const char* name, const char* text) {
        std::string error;
        std::optional<int> v = parse_value(*find_setting(name), text, error);
        EXPECT_TRUE(v) << error;
        return v.value_or(0);
    }
    void change(const Change& c) {
        board->set({{find_setting(c.name), value(c.name, c.value)}}, selection_of(c.place));
    }
    // Every setting a preset keeps, at its default, on both channels and outputs.
    void defaults_everywhere() {
        for (const PresetPlace& place : whole_board().places) {
            std::vector<std::pair<const Setting*, int>> values;
            for (const Setting& s : settings())
                if (s.scope == place.scope && kept_in_presets(s) && s.has_default)
                    values.emplace_back(&s, *s.default_value(place.index));
            board->set(values, selection_of(place));
        }
    }
};

// Settings of every place, a layout with windows it would move among them.
const Change kChanges[] = {
    {{Scope::System, 0}, "layout", "sbs"},
    {{Scope::System, 0}, "alpha-outside", "10"},
    {{Scope::System, 0}, "color-key", "on"},
    {{Scope::Channel, 0}, "contrast-g", "150"},
    {{Scope::Channel, 0}, "nr-h", "2"},
    {{Scope::Channel, 0}, "scaling", "4:3"},
    {{Scope::Channel, 1}, "brightness-r", "-10"},
    {{Scope::Channel, 1}, "window-width", "800"},
    {{Scope::Channel, 1}, "window-x", "1000"},
    {{Scope::Channel, 1}, "gamma", "5"},
    {{Scope::Channel, 1}, "background", "blue"},
    {{Scope::Output, 2}, "timing-hsync", "40"},
    {{Scope::Output, 1}, "timing-vtotal", "1130"},
};

TEST_F(PresetSession, WhatWasSavedReadsBackAfterTheDefaultsAndALoad) {
    for (const Change& c : kChanges)
        change(c);
    const Preset saved = save_preset(*board, whole_board(), {});
    // Written and read back as a file would be.
    std::vector<std::string> problems;
    std::optional<Preset> preset =
        parse_preset(json::parse(preset_json(*board, saved).dump()), problems);
    ASSERT_TRUE(preset) << (problems.empty() ? "" : problems.front());
    defaults_everywhere();
    EXPECT_FALSE(differences(*board, *preset).empty()) << "the defaults differ from the changes";

    const std::vector<PresetStep> steps = plan_load(*board, *preset, problems);
    ASSERT_TRUE(problems.empty()) << problems.front();
    const auto fast_syncs = std::count_if(steps.begin(), steps.end(), [](const PresetStep& s) {
        return s.line.rfind(":TOVC02000000F1", 0) == 0;
    });
    EXPECT_EQ(fast_syncs, 2) << "one fast sync per channel";
    for (const PresetStep& s : steps)
        apply_step(*board, s);

    for (const PresetDifference& d : differences(*board, *preset))
        ADD_FAILURE() << place_name(d.place) << " " << d.setting->name << ": preset " << d.in_preset
                      << ", board " << d.on_board;
    for (const Change& c : kChanges) {
        const Setting& s = *find_setting(c.name);
        EXPECT_EQ(read_code(s, get(s, selection_of(c.place)).value_or(-1)),
                  read_code(s, value(c.name, c.value)))
            << place_name(c.place) << " " << c.name;
    }
}

TEST_F(PresetSession, APresetOfSomeSettingsSendsOnlyThoseAndKeepsTheRest) {
    change({{Scope::Channel, 0}, "brightness-g", "30"});
    change({{Scope::Channel, 0}, "hue", "20"});
    std::vector<std::string> problems;
    std::optional<Preset> preset =
        parse_preset(json::parse(R"({"format": "c812-preset", "version": 1,
                        "channels": {"0": {"contrast-r": 120}}})"),
                     problems);
    ASSERT_TRUE(preset);
    const std::vector<PresetStep> steps = plan_load(*board, *preset, problems);
    ASSERT_EQ(steps.size(), 1u);
    for (const PresetStep& s : steps)
        apply_step(*board, s);
    const Selection channel0{0, 1};
    EXPECT_EQ(get(*find_setting("contrast-r"), channel0), 120);
    EXPECT_EQ(get(*find_setting("brightness-g"), channel0), 30) << "read first, sent again";
    EXPECT_EQ(get(*find_setting("hue"), channel0), 20);
}

TEST(PresetFile, EveryProblemIsNamedAndNothingIsTaken) {
    struct Case {
        const char* document;
        const char* problem;
    };
    const Case cases[] = {
        {R"({"format": "c812-preset", "version": 2})", "version 2 is newer than this tool reads"},
        {R"({"format": "other", "version": 1})", "\"format\" is not \"c812-preset\""},
        {R"({"format": {"1": 2}, "version": 1})", "\"format\" is not \"c812-preset\""},
        {R"({"format": "c812-preset", "version": 1, "firmware": 7})", "\"firmware\" is not a text"},
        {R"({"format": "c812-preset"})", "\"version\" is no preset version"},
        {R"({"format": "c812-preset", "version": 1, "extra": 1})", "unknown field 'extra'"},
        {R"({"format": "c812-preset", "version": 1, "channels": {"0": {"brightness-r": 99999}}})",
         "channel 0: brightness-r: '99999' is out of range (-2048..2047)"},
        {R"({"format": "c812-preset", "version": 1, "channels": {"0": {"shine": 1}}})",
         "channel 0: unknown setting 'shine'"},
        {R"({"format": "c812-preset", "version": 1, "channels": {"2": {}}})", "no channel 2"},
        {R"({"format": "c812-preset", "version": 1, "outputs": {"1": {"layout": "pip"}}})",
         "output 1: layout is a setting of board, not of output 1"},
        {R"({"format": "c812-preset", "version": 1, "board": {"genlock-type": 1}})",
         "board: genlock-type can only be read"},
        {R"({"format": "c812-preset", "version": 1, "channels": {"1": {"gamma": [1]}}})",
         "channel 1: gamma: [1] is no value of it (0..7)"},
        {R"({"format": "c812-preset", "version": 1, "six-axis": {"0": {"red": {"gain": 900}}}})",
         "six-axis of channel 0: red.gain: 900 is out of range (0..500)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        EXPECT_FALSE(parse_preset(json::parse(c.document), problems)) << c.document;
        const bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find(c.problem) != std::string::npos;
        });
        EXPECT_TRUE(named) << c.document << ": " << (problems.empty() ? "" : problems.front());
    }
}

TEST_F(PresetSession, AFormatTheBoardsTableLacksStopsTheLoadBeforeAnythingIsSent) {
    std::vector<std::string> problems;
    std::optional<Preset> preset =
        parse_preset(json::parse(R"({"format": "c812-preset", "version": 1,
                        "outputs": {"1": {"output-format": "7680x4320p120"}},
                        "channels": {"0": {"brightness-r": 5}}})"),
                     problems);
    ASSERT_TRUE(preset);
    EXPECT_TRUE(plan_load(*board, *preset, problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "output 1: output-format: no format '7680x4320p120' in the board's "
                           "mode table");
}

} // namespace
} // namespace c812::host
