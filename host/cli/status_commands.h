#pragma once
// status, version and formats: what the board reports about itself.
#include "tool_context.h"

namespace c812::host {

// The board's status: printed, or returned as JSON with json.
ordered_json status(BoardControl& board, bool json);
void add_status(Tool& t);
void add_version(Tool& t);
void add_formats(Tool& t);

} // namespace c812::host
