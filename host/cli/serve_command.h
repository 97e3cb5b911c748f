#pragma once
// serve: the control panel in a browser.
#include "tool_context.h"

namespace c812::host {

void add_serve(Tool& t);

} // namespace c812::host
