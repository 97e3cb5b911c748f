// The simulated board's answer to a snapshot as the host library reads it:
// the files written, each file that failed with its reason, or the reason
// for taking none.
#include "board_control.h"

#include <gtest/gtest.h>

namespace c812::host {
namespace {

struct AnswerCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> failed;
    std::string refused;
    std::string reason;
};

const AnswerCase kCases[] = {
    {"BothOutputs",
     {"snapshot: wrote /t/a.png", "snapshot: wrote /t/a-2.png"},
     {"/t/a.png", "/t/a-2.png"},
     {},
     "",
     ""},
    {"OutputTwoFailed",
     {"snapshot: wrote a.png", "snapshot: cannot write a-2.png: File exists"},
     {"a.png"},
     {{"a-2.png", "File exists"}},
     "",
     "cannot write a-2.png: File exists"},
    {"BothFailed",
     {"snapshot: cannot write a.png: No space left on device",
      "snapshot: cannot write a-2.png: No space left on device"},
     {},
     {{"a.png", "No space left on device"}, {"a-2.png", "No space left on device"}},
     "",
     "cannot write a.png: No space left on device; cannot write a-2.png: No space left on "
     "device"},
    {"AFileNameWithAColon",
     {"snapshot: cannot write /t/x: y.png: Permission denied"},
     {},
     {{"/t/x: y.png", "Permission denied"}},
     "",
     "cannot write /t/x: y.png: Permission denied"},
    {"NoPictureAtAll",
     {"snapshot: needs the simulated board (C812A --sim)"},
     {},
     {},
     "needs the simulated board (C812A --sim)",
     "needs the simulated board (C812A --sim)"},
    {"OtherLinesAreNotTheAnswer",
     {"Channel 0: no signal", "snapshot: wrote a.png", "wrote b.png"},
     {"a.png"},
     {},
     "",
     ""},
    {"NothingSaid", {}, {}, {}, "", ""},
};

class SnapshotAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SnapshotAnswer, NamesTheFilesWrittenAndTheReasons) {
    const AnswerCase& c = GetParam();
    SnapshotResult r = read_snapshot_answer(c.lines);
    EXPECT_EQ(r.written, c.written);
    EXPECT_EQ(r.failed, c.failed);
    EXPECT_EQ(r.refused, c.refused);
    EXPECT_EQ(r.reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(Lines, SnapshotAnswer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace c812::host
