// Readable names for the cases of a parameterised test.
#pragma once

#include <gtest/gtest.h>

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

} // namespace c812::test
