// Tools the end-to-end tests run, by the Debian package that gives them
// (scripts/setup.sh installs each). A test whose tool is missing fails with
// one line naming the package instead of a traceback deep in its output.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace c812::test {

struct DebianTool {
    const char* package;
    // A command that succeeds only when the tool works.
    const char* probe;
};

inline constexpr DebianTool kPillow{"python3-pil", "/usr/bin/python3 -c 'import PIL.Image'"};
inline constexpr DebianTool kSocat{"socat", "/usr/bin/socat -V"};

// Empty when the tool works; else the line that names its package.
std::string missing_package(const DebianTool& tool);

} // namespace c812::test

// Ends the running test at once when the tool is missing.
#define REQUIRE_DEBIAN_PACKAGE(tool)                                                               \
    if (const std::string missing = ::c812::test::missing_package(tool); !missing.empty())         \
    GTEST_FAIL() << missing
