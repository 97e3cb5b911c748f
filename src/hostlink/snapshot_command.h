// The console line "snapshot FILE.png": pictures of the outputs as PNG files,
// written by the simulated board.
#pragma once

namespace c812 {

// Handles the line when it is a snapshot line; false for any other line.
bool Console_Snapshot(const char* line);

} // namespace c812
