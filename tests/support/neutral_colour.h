// A channel's colour stage programmed by hand as the program leaves it with
// neutral settings and no gamma curve: the picture passes unchanged.
#pragma once

#include "sim/chip_model.h"

namespace c812::test {

void program_neutral_colour(sim::ChipModel& chip, int channel);

} // namespace c812::test
