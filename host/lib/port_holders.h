// The other processes that have a terminal device open, found through
// /proc/*/fd. A process that also holds the device's pseudo-terminal master
// is the far end of the line (socat, a test's fake board), not a second
// reader on this end, and is not counted.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace c812::host {

struct PortHolder {
    pid_t pid;
    std::string name; // the process's command name
};

// Processes other than this one with path open; processes whose descriptors
// cannot be read (another user's) are not seen.
std::vector<PortHolder> port_holders(const std::string& path);

} // namespace c812::host
