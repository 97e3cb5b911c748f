// Pictures of what the video outputs show. Only the simulated board can take
// them; on the board the program has none.
#pragma once

#include <string>
#include <vector>

namespace c812 {

class Snapshot {
  public:
    virtual ~Snapshot() = default;
    // Writes a PNG of each running output: path for the first, path with
    // "-2" before ".png" for the second. Returns the files written; on
    // failure false and the reason.
    virtual bool take(const std::string& path, std::vector<std::string>& written,
                      std::string& error) = 0;
};

} // namespace c812
