// In-process test fixture: the bench of sim_bench.h for each test.
#pragma once

#include "support/sim_bench.h"

#include <gtest/gtest.h>

namespace c812::test {

class SimFixture : public ::testing::Test, public SimBench {};

} // namespace c812::test
