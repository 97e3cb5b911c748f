// The wait for the next output frame.
#pragma once

namespace c812 {

// Gives up after about 15 ms without an output frame, without reporting.
void wait1_povs();

} // namespace c812
