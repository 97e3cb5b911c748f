// In-process test fixture: the bench of sim_bench.h for each test.
#pragma once

#include "app/main_loop.h"
#include "support/build_marker.h"
#include "support/sim_bench.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace c812::test {

class SimFixture : public ::testing::Test, public SimBench {};

// Started as the program starts: up to the loop, both channels identified and
// built; the trace starts empty.
class StartedFixture : public SimFixture {
  protected:
    void SetUp() override {
        start_up();
        set_up_both_channels();
        take_trace();
    }
    // Update groups begun since the trace was last taken: one per picture
    // build (an alpha update opens one too).
    int builds() {
        std::vector<std::string> t = take_trace();
        return count_builds(t);
    }
};

} // namespace c812::test
