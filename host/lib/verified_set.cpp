#include "verified_set.h"

#include "setting_values.h"

#include <string>

namespace c812::host {
namespace {

// The code a setting reads back as, to compare what was set with what the board holds.
int read_code(const Setting& s, int value) {
    return s.type == Type::Menu ? s.menu[static_cast<std::size_t>(value)].read_code : value;
}

// As the tool shows a value: with the format's name and the unit.
std::string shown(BoardControl& board, const Setting& s, int value) {
    std::string text = format_value(s, value);
    if (s.type == Type::Format) {
        if (std::string name = board.format_name(value); !name.empty())
            text += " (" + name + ")";
    }
    if (!s.unit.empty() && s.type != Type::Menu && s.type != Type::Bool)
        text += " " + std::string(s.unit);
    return text;
}

} // namespace

void set_verified(BoardControl& board, const std::vector<std::pair<const Setting*, int>>& values,
                  const Selection& selection) {
    board.set(values, selection);
    std::vector<const Setting*> readable;
    std::vector<int> expected;
    for (const auto& [setting, value] : values) {
        if (setting->readable() && !setting->read_clears) {
            readable.push_back(setting);
            expected.push_back(value);
        }
    }
    std::vector<std::optional<int>> now = board.get(readable, selection);
    for (std::size_t k = 0; k < readable.size(); ++k) {
        const Setting& s = *readable[k];
        if (!now[k] || read_code(s, *now[k]) != read_code(s, expected[k]))
            throw SettingKept(std::string(s.name) + ": the board kept " +
                              (now[k] ? shown(board, s, *now[k]) : std::string("no value")));
    }
}

} // namespace c812::host
