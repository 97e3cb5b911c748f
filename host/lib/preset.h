// Presets: what a board is set to, as a JSON file that can be put back on
// the same board after a power cycle (the board keeps its settings only in
// memory) or carried to another. A preset holds every setting that can be
// written and read back, per channel, per output and of the board, and the
// six-axis sets the host sent; it may hold only some of them.
#pragma once

#include "board_control.h"
#include "command_table.h"
#include "six_axis.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace c812::host {

inline constexpr int kPresetVersion = 1;

// Where a preset value applies: a channel (0, 1), an output (1, 2) or the board.
struct PresetPlace {
    Scope scope = Scope::System;
    int index = 0; // channel or output; 0 for the board
    bool operator==(const PresetPlace&) const = default;
    auto operator<=>(const PresetPlace&) const = default;
};

struct PresetValue {
    PresetPlace place;
    const Setting* setting = nullptr;
    int value = 0;      // in the table's domain; a format's row
    std::string format; // a format as the file names it, resolved on the board
};

struct Preset {
    int version = kPresetVersion;
    std::string firmware; // of the board it was saved from
    std::string saved;    // UTC, ISO 8601
    std::vector<PresetValue> values;
    std::map<int, SixAxisSet> six_axis; // by channel
};

// What save reads: the places, and the settings by name (empty: all).
struct PresetSelection {
    std::vector<PresetPlace> places;
    std::vector<const Setting*> only;
};
// Every channel, output and the board.
PresetSelection whole_board();

// The settings a preset holds: those that can be written and read back
// (a flag that reading clears is no setting to keep).
bool kept_in_presets(const Setting& s);

// Reads the board; the six-axis sets are those the host last sent.
Preset save_preset(BoardControl& board, const PresetSelection& selection,
                   const std::map<int, SixAxisSet>& six_axis);
nlohmann::ordered_json preset_json(BoardControl& board, const Preset& preset);
// Every problem of the document (unknown names, values out of range or of
// the wrong kind, a newer version); the preset when there is none.
std::optional<Preset> parse_preset(const nlohmann::json& document,
                                   std::vector<std::string>& problems);
// The heading and then each problem on an indented line of its own: how the
// tool and the panel say why nothing was sent.
std::string problems_text(std::string heading, const std::vector<std::string>& problems);
// Saved from another firmware than the board runs: loaded only when forced.
bool from_other_firmware(const Preset& preset, const std::string& board_firmware);

// One step of a load: the lines it sends and what it does, for --dry-run.
struct PresetStep {
    std::string what;
    Selection selection;
    std::vector<std::pair<const Setting*, int>> values; // sent one by one
    std::string line;                                   // or one long frame
};

// The steps that put the preset on the board, in the order the settings
// depend on each other: the layout, the inputs and the output formats
// before the windows (a format set after them rescales them), a format
// before its timing, and each channel's picture settings last, in one
// fast-sync frame per channel. Fields of that frame the preset does not
// hold are read from the board first. Format names are resolved against
// the board's mode table; a name it lacks is a problem and nothing is sent.
std::vector<PresetStep> plan_load(BoardControl& board, const Preset& preset,
                                  std::vector<std::string>& problems);
void apply_step(BoardControl& board, const PresetStep& step);

// A setting whose value on the board is not the preset's.
struct PresetDifference {
    PresetPlace place;
    const Setting* setting;
    std::string in_preset;
    std::string on_board; // "no answer" when the board gave none
};
std::vector<PresetDifference> differences(BoardControl& board, const Preset& preset);
// A list of {"place", "name", "preset", "board"}, the values in the tool's
// words.
nlohmann::ordered_json differences_json(const std::vector<PresetDifference>& found);
// "channel 1", "output 2", "board".
std::string place_name(const PresetPlace& place);

} // namespace c812::host
