#include "support/debian_package.h"

#include <cstdlib>

namespace c812::test {

std::string missing_package(const DebianTool& tool) {
    const std::string quiet = std::string(tool.probe) + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) == 0)
        return "";
    return std::string("needs the Debian package ") + tool.package +
           " (scripts/setup.sh installs it)";
}

} // namespace c812::test
