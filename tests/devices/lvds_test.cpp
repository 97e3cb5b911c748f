/*
 * Checks which GPIO lines LVDS_IO_Init and Set_LVDS_Mode drive, in what order and to what levels,
 * using the trace and line state of the simulated board. A helper cuts a trace down to its level
 * writes, so that the tests can compare short "line=value" lists. The parameterised cases add
 * modes outside 0 to 3 and channels other than 0 and 1.
 */
#include "devices/lvds.h"

#include "board_devices.h"

#include "support/case_name.h"
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The host line writes of a trace, as "line=value".
std::vector<std::string> line_writes(const std::vector<std::string>& trace) {
    std::vector<std::string> writes;
    for (const std::string& line : trace) {
        if (line.rfind("G SET ", 0) != 0)
            continue;
        // The prefix is six characters long, so "G SET 49 0" leaves "49 0" and becomes "49=0".
        std::string rest = line.substr(6);
        writes.push_back(rest.substr(0, rest.find(' ')) + "=" + rest.substr(rest.find(' ') + 1));
    }
    return writes;
}

TEST_F(BoardDevicesTest, InitEnablesTheOutputsAndSetsMode2OnBoth) {
    LVDS_IO_Init();
    EXPECT_TRUE(is_output(30));
    EXPECT_TRUE(level(30));
    std::vector<std::string> trace = take_trace();
    std::vector<std::string> configured;
    for (const std::string& line : trace)
        if (line.rfind("G ", 0) == 0)
            configured.push_back(line);
    // Keeps the first eight GPIO entries, which configure the lines before the mode writes begin.
    // A shorter trace is padded with empty strings and fails the comparison.
    configured.resize(8);
    EXPECT_THAT(configured,
                ElementsAre("G CFG 47 1 1", "G CFG 48 1 1", "G CFG 49 1 1", "G CFG 50 1 1",
                            "G CFG 43 1 1", "G CFG 44 1 1", "G CFG 45 1 1", "G CFG 46 1 1"));
    EXPECT_THAT(line_writes(trace),
                ElementsAre("49=0", "50=1", "47=1", "48=0", "45=0", "46=1", "43=1", "44=0"));
    const sim::HostGpio& lines = board->host_gpio();
    const std::vector<std::pair<int, bool>> expected = {{47, true},  {48, false}, {49, false},
                                                        {50, true},  {43, true},  {44, false},
                                                        {45, false}, {46, true}};
    for (auto [line, high] : expected) {
        EXPECT_TRUE(lines.is_output(line)) << line;
        EXPECT_EQ(lines.level(line), high) << line;
    }
}

struct ModeCase {
    int ch, mode;
    std::vector<std::string> writes;
};

class LvdsModeTest : public BoardDevicesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LvdsModeTest, DrivesTheFixedLinesThenTheInvertedMode) {
    const ModeCase& c = GetParam();
    Set_LVDS_Mode(c.ch, c.mode);
    std::vector<std::string> trace = take_trace();
    EXPECT_EQ(line_writes(trace), c.writes);
    // Each write re-asserts the line's output mode just before it.
    EXPECT_EQ(trace.size(), 2 * c.writes.size());
}

// The third write carries inverted bit 0 of the mode and the fourth inverted bit 1: mode 1 gives
// 47=0 and 48=1. Modes 7 and -1 still drive the two fixed lines but leave the mode lines alone,
// and channels 2 and -1 write nothing.
INSTANTIATE_TEST_SUITE_P(Modes, LvdsModeTest,
                         ::testing::Values(ModeCase{1, 0, {"45=0", "46=1", "43=1", "44=1"}},
                                           ModeCase{0, 1, {"49=0", "50=1", "47=0", "48=1"}},
                                           ModeCase{1, 2, {"45=0", "46=1", "43=1", "44=0"}},
                                           ModeCase{0, 3, {"49=0", "50=1", "47=0", "48=0"}},
                                           ModeCase{0, 7, {"49=0", "50=1"}},
                                           ModeCase{1, -1, {"45=0", "46=1"}}, ModeCase{2, 0, {}},
                                           ModeCase{-1, 2, {}}),
                         [](const auto& info) {
                             // GoogleTest names take letters, digits and underscores, so -1 cannot
                             // go in as it is.
                             return "Channel" + name_number(info.param.ch) + "Mode" +
                                    name_number(info.param.mode);
                         });

TEST_F(BoardDevicesTest, WithoutTheDriverOnlyTheEnableIsSet) {
    restart(sim::default_board_config(), false);
    LVDS_IO_Init();
    EXPECT_TRUE(level(30));
    EXPECT_THAT(line_writes(take_trace()), IsEmpty());
    EXPECT_FALSE(board->host_gpio().is_output(47));
}

} // namespace
} // namespace c812::test
