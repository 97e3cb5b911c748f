#pragma once
// save, load, diff and reset: the board's whole set-up as a preset file,
// and settings put back to their defaults.
#include "tool_context.h"

namespace c812::host {

void add_save(Tool& t);
void add_load(Tool& t);
void add_diff(Tool& t);
void add_reset(Tool& t);

} // namespace c812::host
