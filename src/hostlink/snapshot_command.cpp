#include "hostlink/snapshot_command.h"

#include "core/globals.h"
#include "core/print.h"

#include <string>
#include <string_view>
#include <vector>

namespace c812 {
namespace {

constexpr std::string_view kWord = "snapshot";
constexpr std::string_view kBlanks = " \t\r\n";

} // namespace

bool Console_Snapshot(const char* line) {
    std::string_view text = line;
    if (text.substr(0, kWord.size()) != kWord)
        return false;
    text.remove_prefix(kWord.size());
    if (!text.empty() && kBlanks.find(text.front()) == std::string_view::npos)
        return false;
    const std::size_t first = text.find_first_not_of(kBlanks);
    const std::size_t last = text.find_last_not_of(kBlanks);
    if (g.os.snapshot == nullptr) {
        print_line("snapshot: needs the simulated board (C812A --sim)");
        return true;
    }
    if (first == std::string_view::npos) {
        print_line("snapshot: usage: snapshot FILE.png");
        return true;
    }
    const std::string path(text.substr(first, last - first + 1));
    std::vector<SnapshotFile> files;
    std::string error;
    if (!g.os.snapshot->take(path, files, error)) {
        print("snapshot: %s\n", error.c_str());
        return true;
    }
    for (const SnapshotFile& file : files) {
        if (file.error.empty())
            print("snapshot: wrote %s\n", file.path.c_str());
        else
            print("snapshot: cannot write %s: %s\n", file.path.c_str(), file.error.c_str());
    }
    return true;
}

} // namespace c812
