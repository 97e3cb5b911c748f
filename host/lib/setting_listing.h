// The settings as c812ctl list and the panel show them: in groups, with the
// values the board reports, read in one pass.
#pragma once

#include "board_control.h"
#include "command_table.h"

#include <optional>
#include <string_view>
#include <vector>

namespace c812::host {

struct SettingGroup {
    std::string_view name;
    std::vector<const Setting*> settings; // in the table's order
};

// Channel, output and board settings, then the read-only values.
std::vector<SettingGroup> setting_groups();

// The value of each setting of settings(), by its index there, on the board
// for selection; none for a write-only setting, one whose reading clears
// it, and one the board did not answer.
std::vector<std::optional<int>> listed_values(BoardControl& board, const Selection& selection);

} // namespace c812::host
