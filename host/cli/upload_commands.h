#pragma once
// upload and snapshot: files to the board, pictures from it.
#include "tool_context.h"

namespace c812::host {

void add_upload(Tool& t);
void add_snapshot(Tool& t);

} // namespace c812::host
