// The trace line that opens every picture build (and every update group, an
// alpha update's too): the update-group start written to bank 0x00 register 0x04.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace c812::test {

inline constexpr const char* kBuildMarker = "W 00 04 2 00004924";

// Builds and update groups begun in a trace.
inline int count_builds(const std::vector<std::string>& trace) {
    return static_cast<int>(std::count(trace.begin(), trace.end(), kBuildMarker));
}

} // namespace c812::test
