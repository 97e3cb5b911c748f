#include "port_holders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace c812::host {
namespace {

// Pseudo-terminal slaves: majors 136..143, 256 minors each.
constexpr unsigned kFirstPtsMajor = 136;
constexpr unsigned kPtsMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;
// The pseudo-terminal multiplexer, whose descriptors are the masters.
const dev_t kPtmx = makedev(5, 2);

std::optional<unsigned> pts_index(dev_t device) {
    const unsigned major_number = major(device);
    if (major_number < kFirstPtsMajor || major_number >= kFirstPtsMajor + kPtsMajors)
        return std::nullopt;
    return (major_number - kFirstPtsMajor) * kMinorsPerMajor + minor(device);
}

// The pseudo-terminal a master descriptor belongs to, from its fdinfo.
std::optional<unsigned> master_index(const std::filesystem::path& fdinfo) {
    std::ifstream in(fdinfo);
    std::string line;
    const std::string key = "tty-index:";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return static_cast<unsigned>(std::strtoul(line.c_str() + key.size(), nullptr, 10));
    }
    return std::nullopt;
}

std::string command_name(const std::filesystem::path& process) {
    std::ifstream in(process / "comm");
    std::string name;
    std::getline(in, name);
    return name.empty() ? "?" : name;
}

} // namespace

std::vector<PortHolder> port_holders(const std::string& path) {
    std::vector<PortHolder> holders;
    struct stat target {};
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
        return holders;
    const std::optional<unsigned> index = pts_index(target.st_rdev);
    const pid_t self = getpid();
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid_text = process.path().filename().string();
        if (pid_text.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
        if (pid == self)
            continue;
        bool holds = false;
        bool far_end = false;
        std::error_code fd_ec;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fd_ec)) {
            struct stat s {};
            if (stat(fd.path().c_str(), &s) != 0 || !S_ISCHR(s.st_mode))
                continue;
            if (s.st_rdev == target.st_rdev)
                holds = true;
            else if (index && s.st_rdev == kPtmx &&
                     master_index(process.path() / "fdinfo" / fd.path().filename()) == index)
                far_end = true;
        }
        if (holds && !far_end)
            holders.push_back({pid, command_name(process.path())});
    }
    return holders;
}

} // namespace c812::host
