#pragma once
// list, get, set and do: the named settings and actions of the command table.
#include "tool_context.h"

namespace c812::host {

void add_list(Tool& t);
void add_get(Tool& t);
void add_set(Tool& t);
void add_do(Tool& t);

} // namespace c812::host
