// Checks that a document carries a generated section as the generator now
// writes it; a mismatch names only the lines that differ.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace c812::test {

// The lines of `actual` that differ from `expected`, past their common start
// and end, each marked - (expected) or + (actual) with its line number.
std::string line_diff(const std::string& expected, const std::string& actual);

// The text of the file at `path` between the lines `begin` and `end` equals
// `generated`; `regenerate` tells how to write it again.
::testing::AssertionResult carries_section(const std::string& path, const std::string& begin,
                                           const std::string& end, const std::string& generated,
                                           const std::string& regenerate);

} // namespace c812::test
