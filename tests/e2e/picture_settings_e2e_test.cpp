// Picture settings, alpha and the cross-fade as a host drives them: the
// replies, and in the trace the requests each command made between two
// markers.
#include "e2e/program_runner.h"
#include "e2e/trace_reading.h"
#include "support/build_marker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

using test::kBuildMarker;

constexpr const char* kAck = ":FRVC06";

// A frame and whether the board answers it (queries, and the settings that acknowledge).
struct Step {
    std::string frame;
    bool answered = false;
};

Step setting(const std::string& f) {
    return {f, false};
}
Step answered(const std::string& f) {
    return {f, true};
}

class Session {
  public:
    explicit Session(std::vector<std::string> extra = {}) : program_(arguments(extra)) {
        EXPECT_TRUE(program_.wait_for(":FRVC06\n")) << program_.output();
    }

    ProgramRunner& program() { return program_; }

    // Runs the steps between two markers; returns the reply of each (empty
    // for a setting).
    std::vector<std::string> marked(const std::vector<Step>& steps) {
        std::vector<std::string> replies;
        mark(1);
        for (const Step& step : steps) {
            if (step.answered) {
                replies.push_back(program_.query(step.frame));
            } else {
                program_.send(step.frame);
                replies.emplace_back();
            }
        }
        mark(2);
        return replies;
    }

    // Ends the program; the trace lines between the two markers.
    std::vector<std::string> marked_trace() {
        program_.send("quit");
        EXPECT_EQ(program_.wait_exit(), 1);
        std::vector<std::vector<std::string>> parts =
            split_at_markers(lines_of(program_.dir() / "trace.txt"));
        EXPECT_EQ(parts.size(), 3u);
        return parts.size() > 1 ? parts[1] : std::vector<std::string>{};
    }

  private:
    static std::vector<std::string> arguments(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--sim", "--fast-clock", "--trace=trace.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // Register 0 would read back the bank selection; registers 1 and 2 read 0.
    void mark(int n) { EXPECT_EQ(program_.query(marker_frame(n)), ":FRVC0601000000"); }

    ProgramRunner program_;
};

int count(const std::vector<std::string>& t, const std::string& line) {
    return static_cast<int>(std::count(t.begin(), t.end(), line));
}

bool any_starts_with(const std::vector<std::string>& t, const std::string& prefix) {
    return std::any_of(t.begin(), t.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::vector<std::string> writes(const std::vector<std::string>& t) {
    std::vector<std::string> w;
    std::copy_if(t.begin(), t.end(), std::back_inserter(w),
                 [](const std::string& l) { return l.rfind("W ", 0) == 0; });
    return w;
}

TEST(PictureSettings, Channel2AlphaAboveTheTotalLeavesTheOverlapRegisterAlone) {
    Session s;
    s.program().send(frame(0x6B, 8, 1));
    std::vector<std::string> replies =
        s.marked({setting(frame(0x76, 8, 80, 64)), answered(frame(0x76, 9))});
    EXPECT_EQ(replies[1], ":FRVC0601500000"); // channel 2's alpha 80
    std::vector<std::string> t = s.marked_trace();
    EXPECT_TRUE(any_starts_with(t, "W 00 76 2 "));
    EXPECT_EQ(count(t, "W 00 78 2 00005000"), 1);
    EXPECT_FALSE(any_starts_with(t, "W 00 7A "));
    EXPECT_EQ(test::count_builds(t), 1); // the alpha group, no picture build
}

TEST(PictureSettings, CrossFadeOfOneSecondInSixtyFourSteps) {
    Session s({"--trace-waits"});
    s.program().send(frame(0x76, 6, 64, 255)); // channel 1 fully shown,
    s.program().send(frame(0x76, 8, 0, 255));  // channel 2 not at all
    s.program().send(frame(0x76, 4, 10));      // one second
    std::vector<std::string> replies =
        s.marked({answered(frame(0x76, 18, 0, 64, 255)), answered(frame(0x76, 7)),
                  answered(frame(0x76, 9))});
    EXPECT_EQ(replies[0], kAck);
    EXPECT_EQ(replies[1], ":FRVC0601000000");
    EXPECT_EQ(replies[2], ":FRVC0601400000");
    std::vector<std::string> t = s.marked_trace();
    EXPECT_EQ(test::count_builds(t), 64);
    std::int64_t waited = 0;
    int waits = 0;
    for (const std::string& l : t) {
        if (l.rfind("T ", 0) == 0) {
            waited += std::stoll(l.substr(2));
            ++waits;
        }
    }
    EXPECT_EQ(waits, 64);
    // (10 x 100000 - 45 x 64) / 64 = 15580 us after each step.
    EXPECT_GE(waited, 64 * 15580);
    EXPECT_LT(waited, 1'010'000);
    // Channel 0 steps down by one, channel 1 up by one.
    std::vector<std::string> w = writes(t);
    auto first = std::find(w.begin(), w.end(), kBuildMarker);
    ASSERT_GE(w.end() - first, 5);
    EXPECT_EQ(first[3], "W 00 76 2 0000003F");
    EXPECT_EQ(first[4], "W 00 78 2 00000100");
}

TEST(PictureSettings, HueOfMinusOneReadsBackAsFFFF) {
    Session s;
    std::vector<std::string> replies =
        s.marked({setting(frame(0x80, 6, 0xFF, 0xFF)), answered(frame(0x80, 7))});
    EXPECT_EQ(replies[1], word_reply(0xFFFF));
    std::vector<std::string> t = s.marked_trace();
    EXPECT_EQ(test::count_builds(t), 1);
    // The hue rotation gives the matrix a red-from-blue term.
    auto rb = std::find_if(t.begin(), t.end(),
                           [](const std::string& l) { return l.rfind("W 05 60 2 ", 0) == 0; });
    ASSERT_NE(rb, t.end());
    EXPECT_NE(*rb, "W 05 60 2 00000000");
}

TEST(PictureSettings, StoredContrastAppliedProgramsAsTheDirectSetting) {
    std::vector<std::string> direct;
    {
        Session s;
        std::vector<std::string> replies =
            s.marked({setting(frame(0x80, 42, 0, 150, 0)), answered(frame(0x80, 43))});
        EXPECT_EQ(replies[1], word_reply(150));
        direct = writes(s.marked_trace());
    }
    Session s;
    std::vector<std::string> replies =
        s.marked({setting(frame(0x80, 42, 3, 150, 0)), answered(frame(0x80, 42, 6)),
                  answered(frame(0x80, 43))});
    EXPECT_EQ(replies[1], kAck);
    EXPECT_EQ(replies[2], word_reply(150));
    std::vector<std::string> applied = writes(s.marked_trace());
    EXPECT_EQ(test::count_builds(direct), 1);
    EXPECT_EQ(applied, direct);
    // 150 % as a gain with 9 fractional bits.
    EXPECT_EQ(count(direct, "W 05 1C 2 00000300"), 1);
}

} // namespace
} // namespace c812::e2e
