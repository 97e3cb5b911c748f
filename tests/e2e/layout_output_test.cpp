// Layouts, windows, freeze and output formats as a host drives them, checked
// in the replies and in the trace of the built program.
#include "e2e/program_runner.h"
#include "e2e/trace_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

using Part = std::vector<std::string>;

// The program on the default board with a trace; every command is followed
// by a marker, so that the trace splits into one part per command.
class Session {
  public:
    explicit Session(const std::string& board_option = "--sim")
        : p_({board_option, "--fast-clock", "--trace=trace.txt"}) {
        // Commands go out only after the program's first acknowledgement; the output is attached
        // to the failure because a start-up error shows up there.
        EXPECT_TRUE(p_.wait_for(":FRVC06\n")) << p_.output();
        // This marker closes part 0, which therefore holds the start-up traffic, and the first
        // cmd() returns 1.
        mark();
    }
    // Returns the index of the command's part of the trace.
    int cmd(const std::string& frame_text) {
        // The command is sent without checking its reply here; the marker query behind it bounds
        // its part, so what the command wrote lies before that marker.
        p_.send(frame_text);
        return mark();
    }
    // Sets no marker, so whatever a query leaves in the trace falls into the part of the next
    // cmd().
    std::string query(const std::string& frame_text) { return p_.query(frame_text); }
    ProgramRunner& program() { return p_; }
    // Ends the program; its trace split into the commands' parts.
    std::vector<Part> finish() {
        // Quitting ends the session, so this or trace() is called once, after the last command and
        // query. The captured output can still be read afterwards. The program's normal exit
        // status on quit is 1.
        p_.send("quit");
        EXPECT_EQ(p_.wait_exit(), 1);
        return split_at_markers(lines_of(p_.dir() / "trace.txt"));
    }
    // Ends the program as finish() does but keeps the lines in one piece, for checks that carry
    // state across the parts.
    std::vector<std::string> trace() {
        p_.send("quit");
        EXPECT_EQ(p_.wait_exit(), 1);
        return lines_of(p_.dir() / "trace.txt");
    }

  private:
    // Marker k closes part k of the trace.
    int mark() {
        // Only the byte in the frame wraps at 256; the returned index keeps counting, so it still
        // matches the position in the split trace.
        p_.query(marker_frame(markers_ & 0xFF));
        return markers_++;
    }
    ProgramRunner p_;
    int markers_ = 0;
};

// The reply that carries one byte in hexadecimal followed by two zero bytes: 5 gives
// ":FRVC0601050000".
std::string byte_reply(int value) {
    char text[32];
    std::snprintf(text, sizeof text, ":FRVC0601%02x0000", value & 0xFF);
    return text;
}

// The last value written to each frame-buffer register 0x08-0x24 of a bank.
std::vector<std::string> frame_buffer_values(const Part& part, const char* bank) {
    std::vector<std::string> values;
    for (const char* reg : {"08", "0C", "10", "14", "18", "1C", "20", "24"}) {
        const std::string prefix = std::string("W ") + bank + " " + reg + " 4 ";
        // A register that is never written leaves an empty string, which fails the comparison with
        // any expected address. Of several writes the last wins, so a layout that builds twice is
        // judged by its final state.
        std::string last;
        for (const std::string& line : part) {
            if (line.rfind(prefix, 0) == 0)
                last = line.substr(prefix.size());
        }
        values.push_back(last);
    }
    return values;
}

// The main loop's polls go on between commands; a command that only stores
// adds no register write.
bool no_writes(const Part& part) {
    return std::none_of(part.begin(), part.end(),
                        [](const std::string& l) { return l.rfind("W ", 0) == 0; });
}

// Matches whole lines, so bank, register, width and all eight value digits must agree.
bool contains(const Part& part, const std::string& line) {
    return std::find(part.begin(), part.end(), line) != part.end();
}

TEST(Layout, CodesGiveTheirDisplayModesAndAddressSets) {
    Session s;
    struct Case {
        int code, display_mode, scaling_mode, builds;
    };
    // Codes 20 and 25 both report display mode 1, so the reply cannot tell them apart; the
    // frame-buffer addresses checked further down do.
    const Case cases[] = {{0, 0, 2, 1},  {20, 1, 0, 2}, {21, 2, 0, 2}, {22, 3, 0, 2},
                          {23, 5, 0, 2}, {24, 4, 0, 2}, {25, 1, 0, 2}};
    std::vector<int> parts;
    for (const Case& c : cases) {
        // Sent before every case, so that the scaling mode 0 expected of codes 20 to 25 is a
        // change made by the layout command and not left over from the case before.
        s.cmd(frame(0x6C, 2, 2));
        parts.push_back(s.cmd(c.code == 0 ? frame(0x6B, 0, 0) : frame(0x6B, 0, 2, c.code)));
        EXPECT_EQ(s.query(frame(0x6B, 1)), byte_reply(c.display_mode)) << "code " << c.code;
        EXPECT_EQ(s.query(frame(0x6C, 3)), byte_reply(c.scaling_mode)) << "code " << c.code;
    }
    // Code 20 follows code 25 here, so its part shows the addresses being moved away from the
    // single shared one. It also gives the refused code 26 a known mode, 1, to leave in place.
    const int normal = s.cmd(frame(0x6B, 0, 2, 20));
    const int refused = s.cmd(frame(0x6B, 0, 2, 26));
    EXPECT_EQ(s.query(frame(0x6B, 1)), byte_reply(1));
    std::vector<Part> trace = s.finish();

    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(count_bracketed_builds(trace[parts[i]]), cases[i].builds) << cases[i].code;
    const Part& min_delay = trace[parts.back()];
    // Code 25 points all eight registers of a bank at one address, where code 20 spreads them over
    // four addresses 00A00000 apart. In both layouts bank 16 holds the bank 0B values plus
    // 08000000.
    EXPECT_EQ(frame_buffer_values(min_delay, "0B"), std::vector<std::string>(8, "00000000"));
    EXPECT_EQ(frame_buffer_values(min_delay, "16"), std::vector<std::string>(8, "08000000"));
    EXPECT_EQ(frame_buffer_values(trace[normal], "0B"),
              (std::vector<std::string>{"01E00000", "00000000", "00A00000", "01400000", "00000000",
                                        "00A00000", "01400000", "01E00000"}));
    EXPECT_EQ(frame_buffer_values(trace[normal], "16"),
              (std::vector<std::string>{"09E00000", "08000000", "08A00000", "09400000", "08000000",
                                        "08A00000", "09400000", "09E00000"}));
    EXPECT_TRUE(no_writes(trace[refused])) << "a code beyond the table changes nothing";
    EXPECT_NE(s.program().output().find("Set_Output_Mode: no layout 26"), std::string::npos);
}

TEST(Layout, WindowSettersRebuildOnceAndStoredValuesApplyWithOneBuild) {
    Session s;
    s.cmd(frame(0x6B, 8, 0));
    // Values travel low byte first: 0x00, 0x05 is 0x0500, or 1280.
    const int direct = s.cmd(frame(0x6C, 0, 0, 0x00, 0x05)); // width 1280
    EXPECT_EQ(s.query(frame(0x6C, 1, 0)), indexed_reply(0, 1280));
    std::vector<int> stores;
    // 0xFFF6 is -10 in sixteen-bit two's complement. It goes out as F6, FF and must come back as
    // the same sixteen bits.
    const int values[4] = {960, 540, 100, 0xFFF6};
    for (int b4 = 0; b4 < 4; ++b4)
        stores.push_back(s.cmd(frame(0x6C, 6, b4, values[b4] & 0xFF, values[b4] >> 8)));
    // Index 4 carries no value: it applies the four stored ones together, which is why a single
    // build is expected for all of them.
    const int apply = s.cmd(frame(0x6C, 6, 4));
    for (int b4 = 0; b4 < 4; ++b4)
        EXPECT_EQ(s.query(frame(0x6C, 1, b4)), indexed_reply(b4, values[b4]));
    const int zoom_store = s.cmd(frame(0x6D, 2, 0, 0x80, 0x07)); // input width 1920
    const int zoom_apply = s.cmd(frame(0x6D, 2, 4));
    std::vector<Part> trace = s.finish();

    EXPECT_EQ(count_bracketed_builds(trace[direct]), 1);
    for (int part : stores)
        EXPECT_TRUE(no_writes(trace[part])) << "stored only";
    // This part also contains the four read-backs sent after the apply, so they must not write
    // registers either.
    EXPECT_TRUE(no_writes(trace[zoom_store]));
    for (int part : {apply, zoom_apply}) {
        EXPECT_EQ(count_bracketed_builds(trace[part]), 1);
        EXPECT_TRUE(std::any_of(trace[part].begin(), trace[part].end(), [](const std::string& l) {
            return l.rfind("W 04 ", 0) == 0;
        })) << "display window of channel 0 programmed";
    }
}

TEST(OutputFormat, InterlacedRowOnOutput1AndARowOnOutput2ProgramTheirSynthesizers) {
    const int i60 = mode_row("1920x1080i60");
    const int p50 = mode_row("1280x720p50");
    // A negative row means the mode is not in the table; stopping here keeps it from being sent as
    // a format number.
    ASSERT_GE(i60, 0);
    ASSERT_GE(p50, 0);
    Session s;
    s.cmd(frame(0x6B, 8, 0));
    s.cmd(frame(0x6B, 4, 0));
    const int output1 = s.cmd(frame(0x74, 0, i60));
    EXPECT_EQ(s.query(frame(0x78, 5, 6)), indexed_reply(6, 1125));
    EXPECT_EQ(s.query(frame(0x78, 5, 7)), indexed_reply(7, 1078));
    EXPECT_EQ(s.query(frame(0x78, 5, 12)), indexed_reply(12, 1));
    EXPECT_EQ(s.query(frame(0x74, 1)), word_reply(i60));
    s.cmd(frame(0x6B, 4, 1));
    // Output 2 gets its format while the 0x6B 8 selection is still 0; that selection moves to 1
    // only for the read-back below.
    const int output2 = s.cmd(frame(0x74, 0, p50));
    s.cmd(frame(0x6B, 8, 1));
    EXPECT_EQ(s.query(frame(0x78, 5, 0)), indexed_reply(0, 1980));
    EXPECT_EQ(s.query(frame(0x74, 1)), word_reply(p50));
    const int refused = s.cmd(frame(0x74, 0, 250));
    std::vector<std::string> whole = s.trace();
    std::vector<Part> trace = split_at_markers(whole);

    // The words are decoded from the whole trace, and each carries the number of its part, which
    // in_part compares with the index that cmd() returned.
    std::vector<SynthesizerWord> words = synthesizer_words(whole);
    auto in_part = [&](int part) {
        std::vector<SynthesizerWord> w;
        std::copy_if(words.begin(), words.end(), std::back_inserter(w),
                     [part](const SynthesizerWord& x) { return x.part == part; });
        return w;
    };
    std::vector<SynthesizerWord> w1 = in_part(output1);
    // Exactly one word per format command, and the size must hold before element 0 is read.
    ASSERT_EQ(w1.size(), 1u);
    EXPECT_EQ(w1[0].index, 0);
    EXPECT_NEAR(w1[0].frequency_hz, 74.25e6, 2000.0) << "half of 148.5 MHz";
    std::vector<SynthesizerWord> w2 = in_part(output2);
    ASSERT_EQ(w2.size(), 1u);
    EXPECT_EQ(w2[0].index, 1);
    // 1980 pixels x 750 lines x 50 Hz is 74.25 MHz, and the synthesizer runs at half of that, as
    // it does for output 1.
    EXPECT_NEAR(w2[0].frequency_hz, 37.125e6, 2000.0);
    // The register holds the total less two: 0x463 is 1123 for 1125 lines.
    EXPECT_TRUE(contains(trace[output1], "W 01 0C 2 00000463")) << "1125 lines programmed";
    EXPECT_TRUE(no_writes(trace[refused]));
    EXPECT_NE(s.program().output().find("no format param\n"), std::string::npos);
}

TEST(OutputFormat, CustomTimingFieldByFieldThenSetAll) {
    Session s;
    s.cmd(frame(0x6B, 4, 0));
    // Each pair is a field index and its value. Field 10 is the frame rate in hundredths of a
    // hertz, so 6000 means 60 Hz.
    const int fields[][2] = {{0, 1650}, {1, 1280}, {3, 40}, {2, 220},   {5, 0},  {6, 750},
                             {7, 720},  {9, 5},    {8, 20}, {10, 6000}, {11, 0}, {12, 0}};
    std::vector<int> stores;
    for (const auto& f : fields)
        stores.push_back(s.cmd(frame(0x78, 4, f[0], f[1] & 0xFF, f[1] >> 8)));
    // Index 15 applies the stored fields under the ID given as its value, here the 7 that the
    // printout repeats.
    const int apply = s.cmd(frame(0x78, 4, 15, 7));
    EXPECT_EQ(s.query(frame(0x78, 5, 0)), indexed_reply(0, 1650));
    EXPECT_EQ(s.query(frame(0x78, 5, 2)), indexed_reply(2, 220));
    EXPECT_EQ(s.query(frame(0x78, 5, 10)), indexed_reply(10, 6000));
    std::vector<Part> trace = s.finish();

    // The active start is sync width plus back porch: 40 + 220 = 260 across and 5 + 20 = 25 down.
    // The clock is half of 1650 x 750 x 60 = 74250000, which gives 37125000.
    const std::string printed = "Set_Output_Format : \n"
                                "PS_PANEL_HS_CYCL = 1650\n"
                                "PS_PANEL_HS_POL = 1\n"
                                "PS_PANEL_HS_W = 40\n"
                                "PS_PANEL_VS_CYCL = 750\n"
                                "PS_PANEL_VS_POL = 1\n"
                                "PS_PANEL_VS_W = 5\n"
                                "PS_PANEL_ACT_HST = 260\n"
                                "PS_PANEL_ACT_HW = 1280\n"
                                "PS_PANEL_ACT_VST = 25\n"
                                "PS_PANEL_ACT_VW = 720\n"
                                "PS_PANEL_ACT_POL = 1\n"
                                "PS_PANEL_SCANMODE = 0\n"
                                "Set_Output_Format ID = 7 output_1_PCLK = 37125000\n";
    EXPECT_NE(s.program().output().find(printed), std::string::npos) << s.program().output();
    for (int part : stores)
        EXPECT_TRUE(no_writes(trace[part]));
    EXPECT_EQ(count_bracketed_builds(trace[apply]), 1);
    // Totals are written less two here as well: 0x670 is 1648 for 1650 pixels, and 0x2EC is 748
    // for 750 lines.
    EXPECT_TRUE(contains(trace[apply], "W 01 0A 2 00000670")) << "1650 pixels a line";
    EXPECT_TRUE(contains(trace[apply], "W 01 0C 2 000002EC")) << "750 lines";
}

TEST(Freeze, StopsReidentificationOfTheChannelUntilUnfrozen) {
    TempFile board("at 7 input.0 = 1280x720p50\n");
    // Frozen past the event and several input checks; unfrozen, the next
    // tick re-identifies the channel.
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock", "--trace=trace.txt"},
                    WholeSession{joined(
                        {{frame(0x6B, 8, 0), marker_frame(0), frame(0x79, 0, 2), marker_frame(1)},
                         program_time_lines(3'800'000),
                         {frame(0x73, 1), frame(0x79, 0, 0)},
                         program_time_lines(3'200'000),
                         {frame(0x73, 1), "quit"}})});
    ASSERT_EQ(p.wait_exit(), 1);
    const std::string frozen = word_reply(mode_row("1920x1080p60")) + "\n";
    const std::string after = word_reply(mode_row("1280x720p50")) + "\n";
    const std::size_t first = p.output().find(frozen, p.output().find("BANK23"));
    ASSERT_NE(first, std::string::npos) << "frozen: still the old signal";
    EXPECT_NE(p.output().find(after, first), std::string::npos) << "unfrozen: the new signal";
    std::vector<Part> trace = split_at_markers(lines_of(p.dir() / "trace.txt"));
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_TRUE(contains(trace[1], "W 07 1A 2 00000000"));
    EXPECT_EQ(count_bracketed_builds(trace[1]), 1);
}

// The board's timeline serves as the ruler of program time: two signal
// changes 8 s apart, seen by the main loop between the pulses of a stream
// of one-shot commands.
TEST(Genlock, OneShotPulsesBit6WithHalfASecondAfterEachEdge) {
    TempFile board("at 12 input.1 = 1280x720p50\nat 20 input.1 = 1280x720p60\n");
    Session s("--sim=" + board.path().string());
    constexpr int kPulses = 30;
    for (int i = 0; i < kPulses; ++i)
        s.cmd(frame(0x74, 52));
    // Read unsplit, because the pulse count and the state of bit 6 run on from one command to the
    // next.
    std::vector<std::string> trace = s.trace();

    int pulses = 0;
    std::vector<int> changes_seen; // pulses sent when a channel 1 change showed
    bool set = false;
    for (const std::string& line : trace) {
        if (line.rfind("W 01 0F 1 ", 0) == 0) {
            unsigned v = 0;
            std::sscanf(line.c_str() + 10, "%x", &v);
            // The state starts as clear, so the first write to this register in the whole trace
            // must set bit 6, and two writes in a row with the same state fail.
            EXPECT_NE((v & 0x40) != 0, set) << "set and clear alternate";
            set = (v & 0x40) != 0;
            if (set)
                ++pulses;
        } else if (line.rfind("R 17 7C 4 ", 0) == 0 && pulses > 0) {
            unsigned v = 0;
            std::sscanf(line.c_str() + 10, "%x", &v);
            // Repeated reads of a change at the same pulse count are recorded once. Changes seen
            // after pulses 9 and 17, for example, leave {9, 17} and a distance of 8.
            if ((v & 0xA0) != 0 && (changes_seen.empty() || changes_seen.back() != pulses))
                changes_seen.push_back(pulses);
        }
    }
    EXPECT_EQ(pulses, kPulses);
    EXPECT_FALSE(set);
    ASSERT_EQ(changes_seen.size(), 2u) << "both changes fall within the pulses";
    // 8 s at 1 s a pulse, less the program time the first change's handling took.
    const int between = changes_seen[1] - changes_seen[0];
    // The range pins the pulse length: at half a second a pulse about 16 would fit into the 8 s,
    // and at two seconds only about 4.
    EXPECT_GE(between, 5);
    EXPECT_LE(between, 8);
}

} // namespace
} // namespace c812::e2e
