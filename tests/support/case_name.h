// Readable names for the cases of a parameterised test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace c812::test {

// Names each case after the `name` member of its parameter:
// INSTANTIATE_TEST_SUITE_P(Group, SomeTest, ::testing::ValuesIn(kCases), CaseName{});
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return std::string(info.param.name);
    }
};

// Pieces of names generated from a case's values (letters and digits only):
// a number, negative ones as "Minus" and the digits.
inline std::string name_number(long long value) {
    return value < 0 ? "Minus" + std::to_string(-value) : std::to_string(value);
}

// A number in upper-case hexadecimal with at least the given digits.
inline std::string name_hex(unsigned long long value, int digits = 2) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, value);
    return text;
}

} // namespace c812::test
