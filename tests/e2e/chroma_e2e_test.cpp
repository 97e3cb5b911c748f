// The chip's chroma tables as the built program writes them, read back from
// the simulated board through the debug group's raw register access: the
// memory-colour corrections, the six-axis block write and the fast syncs.
#include "color/clrm_warp.h"
#include "color/six_axis_table.h"
#include "e2e/program_runner.h"
#include "support/build_marker.h"
#include "support/long_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

using test::LongFrame;

std::string line_of(const LongFrame& f, std::size_t cut = std::string::npos) {
    std::string line = f.line(cut);
    line.pop_back(); // the runner adds the line end
    return line;
}

class Board {
  public:
    Board() : p({"--sim", "--fast-clock", "--trace=trace.txt"}) {
        EXPECT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    }
    ~Board() {
        p.send("quit");
        p.wait_exit();
    }

    // Lets the main loop run at least n passes (one host line per pass).
    void passes(int n) {
        for (int i = 0; i < n; ++i)
            p.query(frame(0x69, 35));
    }
    void select_channel(int channel) { p.send(frame(0x6B, 8, channel)); }
    // 0x80/10 on the selected channel: 0 blue, 1 green, 2 skin.
    void correct(int type, int amount) { p.send(frame(0x80, 10, type, amount)); }

    std::uint32_t entry(int channel, int row, int column) {
        int bank = channel == 1 ? 0x10 : 0x05;
        int index = row * 64 + column;
        p.query(frame(0x69, 0, bank, 0x4B, 7)); // a new index
        p.query(frame(0x69, 0, bank, 0x4C, index & 0xFF));
        p.query(frame(0x69, 0, bank, 0x4C, index >> 8));
        std::uint32_t value = 0;
        for (int byte = 0; byte < 4; ++byte) {
            std::string reply = p.query(frame(0x69, 1, bank, 0x4D));
            value |= static_cast<std::uint32_t>(std::stoul(reply.substr(9, 2), nullptr, 16))
                     << (8 * byte);
        }
        return value;
    }
    struct Point {
        int x, y;
        bool operator==(const Point&) const = default;
    };
    Point point(int channel, int row, int column) {
        std::uint32_t e = entry(channel, row, column);
        return {static_cast<int>(e & 0x3FF), static_cast<int>((e >> 10) & 0x3FF)};
    }

    // Trace lines written since the last call.
    std::vector<std::string> new_trace() {
        p.query(frame(0x69, 35)); // the trace is flushed when the program waits for input
        std::vector<std::string> all = lines_of(p.dir() / "trace.txt");
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())),
                                       all.end());
        seen_ = all.size();
        return fresh;
    }

    ProgramRunner p;

  private:
    std::size_t seen_ = 0;
};

long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

TEST(ChromaE2e, MemoryColourWorkedEntries) {
    Board b;
    // Start-up wrote both tables with all amounts 0.
    std::vector<std::string> start = b.new_trace();
    auto first = std::find(start.begin(), start.end(), "W 05 4B 1 00000002");
    ASSERT_NE(first, start.end());
    EXPECT_EQ(*(first + 1), "W 05 4B 1 00000006");
    EXPECT_NE(std::find(first, start.end(), "W 05 4B 1 00000007"), start.end());
    EXPECT_EQ(b.point(0, 18, 30), (Board::Point{480, 288}));
    EXPECT_EQ(b.entry(0, 18, 30), 0x000481E0u) << "bytes E0 81 04 00";

    b.correct(0, 5);
    b.passes(40); // the blue window takes 32 passes
    EXPECT_EQ(b.point(0, 18, 30), (Board::Point{481, 288}));

    b.correct(0, 0);
    b.correct(2, 5);
    b.passes(60); // blue back to 0 (32 rows), then the skin window (21)
    EXPECT_EQ(b.point(0, 40, 28), (Board::Point{452, 666}));

    b.correct(2, 0);
    b.correct(1, 30);
    b.passes(60); // skin back to 0 (21 rows), then the green window (29)
    EXPECT_EQ(b.point(0, 24, 26).x, 0);
}

// After changes on both channels, with channel switches in between and the
// input-source check run meanwhile, each table is the whole table of its
// final amounts (checked on entries across every window and its reaches).
TEST(ChromaE2e, SequencesOfChangesEndInTheFullTable) {
    struct Step {
        int channel, type, amount;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    const Sequence sequences[] = {
        {"blue on 0, switch, green on 1, switch back, skin on 0",
         {{0, 0, 128}, {1, 1, 30}, {0, 2, 200}}},
        {"same colour twice on one channel while its update runs",
         {{1, 0, 255}, {1, 0, 60}, {0, 1, 244}, {0, 2, 220}}},
        {"alternating channels on every change", {{0, 2, 255}, {1, 2, 90}, {0, 0, 1}, {1, 0, 200}}},
    };
    const std::pair<int, int> samples[] = {{16, 30}, {17, 32}, {18, 30}, {24, 26},
                                           {30, 40}, {40, 28}, {45, 22}, {47, 24},
                                           {47, 32}, {50, 30}, {10, 10}};
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        Board b;
        int amounts[2][3] = {};
        for (const Step& step : s.steps) {
            b.select_channel(step.channel);
            b.correct(step.type, step.amount);
            amounts[step.channel][step.type] = step.amount;
            b.passes(3);
            b.p.query(frame(0x73, 2, 0)); // the input-source check continues updates too
        }
        b.passes(100);
        for (int c = 0; c < 2; ++c) {
            ClrmRegions regions = clrm_regions(amounts[c][0], amounts[c][1], amounts[c][2]);
            for (auto [row, column] : samples)
                EXPECT_EQ(b.entry(c, row, column), clrm_entry(regions, row, column))
                    << "channel " << c << " row " << row << " column " << column;
        }
    }
}

LongFrame block_write(int channel, int gain) {
    LongFrame f(0xF0, 47);
    f.byte(4, channel);
    for (int k = 0; k < 6; ++k) {
        f.word(7 + 2 * k, gain);
        f.byte(31 + k, 100);
    }
    for (int j = 0; j < 8; ++j)
        f.byte(38 + j, 100);
    return f;
}

TEST(ChromaE2e, BlockWrite) {
    Board b;
    b.new_trace();
    EXPECT_EQ(b.p.query(line_of(block_write(1, 100))), ":FRVC06");
    EXPECT_EQ(b.p.query(frame(0x6B, 5)), ":FRVC0601010000") << "channel 1 selected";
    EXPECT_EQ(b.entry(1, 0, 0), 0x40000000u) << "bytes 00 00 00 40";
    EXPECT_EQ(b.entry(1, 18, 30), 0x400481E0u) << "identity with G = 1024";
    EXPECT_EQ(b.entry(0, 0, 0), 0u) << "channel 0 keeps its memory-colour table";

    // A point on the magenta axis (45 degrees) takes that axis's settings alone.
    SixAxisSettings magenta{};
    for (int k = 0; k < 6; ++k) {
        magenta.gain[k] = 0.8;
        magenta.hue[k] = 10;
        magenta.value[k] = 1.49;
    }
    for (double& r : magenta.ring)
        r = 1.0;
    for (int mode : {0, 1}) {
        LongFrame f = block_write(0, 130);
        f.word(7 + 2 * 5, 80).word(19 + 2 * 5, 10).byte(31 + 5, 149).byte(37, mode);
        b.p.query(line_of(f));
        EXPECT_EQ(b.entry(0, 40, 40), uvlut_entry(magenta, 40, 40)) << "mode " << mode;
    }

    // The largest gain carries every point out of range: it is pulled back onto the edge.
    b.p.query(line_of(block_write(0, 0xFFFF)));
    std::uint32_t e = b.entry(0, 60, 60);
    EXPECT_EQ(e & 0x3FF, 511u + 512);
    EXPECT_EQ((e >> 10) & 0x3FF, 511u + 512);
    e = b.entry(0, 32, 0); // straight left
    EXPECT_EQ(static_cast<int>(e & 0x3FF) - 512, -512);
    EXPECT_EQ(static_cast<int>((e >> 10) & 0x3FF) - 512, 0);
}

TEST(ChromaE2e, FastSyncs) {
    Board b;
    LongFrame f(0xF1, 98);
    f.byte(7, 1);
    const int words[] = {0,   0,      1280, 720, 0xFFFF, 0,   640,    360, 0, 0xFFF6, 0, 0,
                         100, 100,    100,  100, 100,    100, 0xFFFF, 0,   0, 0,      0, 2,
                         3,   0xFFFE, 0,    0,   0,      0,   0,      0,   0, 0,      0, 0,
                         0,   1,      1,    0,   1,      0,   1,      3,   1};
    static_assert(std::size(words) == 45);
    for (int i = 0; i < 45; ++i)
        f.word(8 + 2 * i, words[i]);
    std::string line = line_of(f);
    ASSERT_EQ(line.size(), 205u);
    b.new_trace();
    EXPECT_EQ(b.p.query(line), ":FRVC06");
    std::vector<std::string> trace = b.new_trace();
    EXPECT_EQ(test::count_builds(trace), 1) << "one rebuild";
    EXPECT_EQ(b.p.query(frame(0x6B, 5)), ":FRVC0601010000");
    EXPECT_EQ(b.p.query(frame(0x80, 7)), ":FRVC0601ffff00") << "hue -1";
    EXPECT_EQ(b.p.query(frame(0x80, 41, 0)), ":FRVC0601f6ff00") << "brightness R -10";
    EXPECT_EQ(b.p.query(frame(0x80, 15)), ":FRVC0601030000") << "horizontal sharpness 3";
    EXPECT_EQ(b.p.query(frame(0x80, 17)), ":FRVC0601feff00") << "vertical sharpness -2";
    EXPECT_EQ(b.p.query(frame(0x6C, 1, 2)), indexed_reply(2, 0xFFFF)) << "window start 65535";
    EXPECT_EQ(b.p.query(frame(0x6C, 1, 0)), indexed_reply(0, 640));
    EXPECT_EQ(b.p.query(frame(0x77, 1)), ":FRVC0601020000") << "gamma";
    EXPECT_EQ(b.p.query(frame(0x7A, 17)), ":FRVC0601010000") << "24sF, the last field";
    EXPECT_EQ(b.p.query(frame(0x7A, 15)), ":FRVC0601030000") << "diagonal correction";

    // Input timing of channel 0: 53 characters, one rebuild with the new values.
    LongFrame t(0xF2, 22);
    t.byte(7, 0).word(8, 300).word(10, 30).word(12, 1920).word(14, 1000).word(16, 2200).word(18,
                                                                                             1125);
    line = line_of(t);
    ASSERT_EQ(line.size(), 53u);
    EXPECT_EQ(b.p.query(line), ":FRVC06");
    trace = b.new_trace();
    EXPECT_EQ(test::count_builds(trace), 1) << "one rebuild";
    EXPECT_EQ(count(trace, "W 07 1E 2 000003EE"), 1) << "capture height: active height 1000 + 6";
    EXPECT_EQ(b.p.query(frame(0x6B, 5)), ":FRVC0601000000");

    // A cut line changes nothing and says why.
    b.new_trace();
    EXPECT_EQ(b.p.query(line_of(f, 150)), ":FRVC06");
    EXPECT_NE(b.p.output().find("Task_Fast_Sync: line of 150 characters, 205 expected, nothing "
                                "changed\n"),
              std::string::npos);
    trace = b.new_trace();
    EXPECT_TRUE(std::none_of(trace.begin(), trace.end(),
                             [](const std::string& l) { return l.starts_with("W "); }));
    EXPECT_EQ(b.p.query(frame(0x6B, 5)), ":FRVC0601000000") << "channel unchanged";
}

} // namespace
} // namespace c812::e2e
