#pragma once
// list, get, set and do: the named settings and actions of the command table.
#include "tool_context.h"

namespace c812::host {

void add_list(Tool& t);
void add_get(Tool& t);
void add_set(Tool& t);
void add_do(Tool& t);

// Sends the values, then reads back each the board can report; a value the
// board kept differently is refused with what it holds. The values as JSON.
ordered_json set_and_read_back(BoardControl& board,
                               const std::vector<std::pair<const Setting*, int>>& values,
                               const Selection& sel);

} // namespace c812::host
