// What a trace of the program shows beyond its builds: the clocks the
// synthesizers were set to, and the stretches between a test's markers.
#pragma once

#include <string>
#include <vector>

namespace c812::e2e {

// One word latched by a clock synthesizer, decoded from the chip GPIO writes
// of a whole trace, with the part of the trace (see split_at_markers) it
// was latched in.
struct SynthesizerWord {
    int index;
    double frequency_hz;
    int part;
};
std::vector<SynthesizerWord> synthesizer_words(const std::vector<std::string>& trace);

// A marker is the debug read of bank 0xFE register n (frame 0x69/1): it
// leaves the line "R FE nn 1 ..." in the trace and changes nothing.
std::string marker_frame(int n);
// The trace split at the markers: part k lies between marker k - 1 and
// marker k (part 0 before the first one).
std::vector<std::vector<std::string>> split_at_markers(const std::vector<std::string>& trace);

} // namespace c812::e2e
