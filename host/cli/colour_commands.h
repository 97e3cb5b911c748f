#pragma once
// six-axis: the six-axis colour adjustment of a channel by name.
#include "tool_context.h"

namespace c812::host {

void add_six_axis(Tool& t);

} // namespace c812::host
