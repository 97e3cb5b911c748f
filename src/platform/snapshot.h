// Pictures of what the video outputs show. Only the simulated board can take
// them; on the board the program has none.
#pragma once

#include <string>
#include <vector>

namespace c812 {

// What became of one picture file.
struct SnapshotFile {
    std::string path;
    std::string error; // empty when the complete file is in place
};

class Snapshot {
  public:
    virtual ~Snapshot() = default;
    // Writes a PNG of each running output: path for the first, path with
    // "-2" before ".png" for the second, each as a whole file or not at all.
    // False with the reason when no picture can be taken; else the result of
    // each file, also after one of them failed.
    virtual bool take(const std::string& path, std::vector<SnapshotFile>& files,
                      std::string& error) = 0;
};

} // namespace c812
