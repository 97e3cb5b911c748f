#include "verified_set.h"

#include "board_report.h"
#include "setting_values.h"

#include <string>

namespace c812::host {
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
                              (now[k] ? text_value(board, s, *now[k]) : std::string("no value")));
    }
}

} // namespace c812::host
