#include "sim/snapshot_writer.h"

#include "sim/output_composer.h"
#include "sim/png_file.h"

namespace c812::sim {
namespace {

constexpr const char* kSuffix = ".png";
constexpr std::size_t kSuffixLength = 4;

} // namespace

std::string SnapshotWriter::second_output_path(const std::string& path) {
    return path.substr(0, path.size() - kSuffixLength) + "-2" + kSuffix;
}

bool SnapshotWriter::take(const std::string& path, std::vector<SnapshotFile>& files,
                          std::string& error) {
    files.clear();
    if (path.size() <= kSuffixLength ||
        path.compare(path.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) {
        error = "the file name must end in .png";
        return false;
    }
    OutputComposer composer(chip_);
    if (!composer.running(0)) {
        error = "output 1 has no active area";
        return false;
    }
    const std::string paths[2] = {path, second_output_path(path)};
    for (int output = 0; output < 2; ++output) {
        if (output == 1 && !composer.running(1))
            break;
        files.push_back({paths[output], write_png(paths[output], composer.compose(output))});
    }
    return true;
}

} // namespace c812::sim
