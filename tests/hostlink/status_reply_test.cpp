/*
 * Asks for settings, measurements, mode table rows and chip registers by group and function, and
 * compares the frame that comes back with one built by small layout helpers. Most tests call the
 * reply function directly, so no line has to pass the intake. The board is opened and given its
 * defaults but not fully started, which makes the default answers known in advance. Values are cut
 * to bytes and sent low byte first, and an unknown query gives no reply at all.
 */
#include "hostlink/status_reply.h"

#include "hostlink/framing.h"
#include "input/input_measure.h"
#include "support/case_name.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

class StatusReplyTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
    }

    // The two optional bytes mean different things by group: a selector, a table row, or a bank
    // and register. Taking the output leaves the console empty for the next query.
    std::string query(int group, int function, int b4 = 0, int b5 = 0) {
        Control_Return_CMD(group, function, b4, b5, 0);
        return console.take_out();
    }
};

struct QueryCase {
    int group;
    int function;
    int b4;
    std::string out; // empty: no reply
};

// Lets GoogleTest print a failing case readably. The group is shown in hex as in the table, and
// the stream is switched back to decimal for the rest.
std::ostream& operator<<(std::ostream& os, const QueryCase& c) {
    return os << std::hex << "group " << c.group << " function " << std::dec << c.function << " b4 "
              << c.b4;
}

// Single-byte answer: the value comes first and the other two data bytes are zero.
std::string B(int v) {
    return reply(0x01, v, 0, 0);
}
// Two-byte answer without a selector, low byte first: 0xFFFB travels as FB FF.
std::string W(int v) {
    return reply(0x01, v, v >> 8, 0);
}
// Two-byte answer behind the echoed selector: 1920 is 0x780, so X(0, 1920) means 00 80 07.
std::string X(int b4, int v) {
    return reply(0x01, b4, v, v >> 8);
}
// Colour key answer: a zero, then two separate byte values instead of the halves of one number.
std::string K(int first, int second) {
    return reply(0x01, 0, first, second);
}

class DefaultsQueryTest : public StatusReplyTest,
                          public ::testing::WithParamInterface<QueryCase> {};

TEST_P(DefaultsQueryTest, AnswersTheDefaultsInTheirLayout) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(query(c.group, c.function, c.b4), c.out);
}

// An empty text expects silence, which covers selectors past the last value, gaps such as selector
// 4 of the output timing, functions that are not queries and whole groups. A setting whose default
// changes needs its row changed here too.
const QueryCase kDefaults[] = {
    // system
    {0x69, 35, 0, reply(0x01, 0x01, 0x5F, 0x00)},
    {0x69, 53, 0, B(0)},
    {0x69, 37, 0, ""},
    // multi-window
    {0x6B, 1, 0, B(1)},
    {0x6B, 3, 0, B(0)},
    {0x6B, 5, 0, B(0)},
    {0x6B, 9, 0, B(0)},
    {0x6B, 7, 0, ""},
    {0x6B, 8, 0, ""},
    // scale: the output window
    {0x6C, 1, 0, X(0, 1920)},
    {0x6C, 1, 1, X(1, 1080)},
    {0x6C, 1, 2, X(2, 0)},
    {0x6C, 1, 3, X(3, 0)},
    {0x6C, 1, 4, ""},
    {0x6C, 3, 0, B(0)},
    // crop: the input window and the logo's
    {0x6E, 1, 0, X(0, 720)},
    {0x6E, 1, 1, X(1, 480)},
    {0x6E, 1, 2, X(2, 0)},
    {0x6E, 1, 3, X(3, 0)},
    {0x6E, 1, 4, ""},
    {0x6E, 3, 0, X(0, 0)},
    {0x6E, 3, 3, X(3, 0)},
    {0x6E, 3, 4, ""},
    // source input
    {0x73, 1, 0, W(0xFFFF)},
    {0x73, 15, 0, W(0)},
    {0x73, 42, 0, W(0)},
    {0x73, 3, 0, ""},
    // output format
    {0x74, 1, 0, W(0)},
    // alpha and colour key
    {0x76, 7, 0, B(64)},
    {0x76, 9, 0, B(64)},
    {0x76, 21, 0, B(64)},
    {0x76, 23, 0, B(64)},
    {0x76, 25, 0, B(0)},
    {0x76, 27, 0, B(64)},
    {0x76, 29, 0, B(0)},
    {0x76, 35, 0, K(0, 0)},
    {0x76, 37, 0, K(0, 255)},
    {0x76, 39, 0, K(0, 255)},
    {0x76, 41, 0, K(0, 255)},
    {0x76, 43, 0, ""},
    // gamma
    {0x77, 1, 0, B(2)},
    // output timing of output 1
    {0x78, 5, 0, X(0, 2200)},
    {0x78, 5, 1, X(1, 1920)},
    {0x78, 5, 2, X(2, 148)},
    {0x78, 5, 3, X(3, 44)},
    {0x78, 5, 4, ""},
    {0x78, 5, 5, X(5, 1)},
    {0x78, 5, 6, X(6, 1125)},
    {0x78, 5, 7, X(7, 1080)},
    {0x78, 5, 8, X(8, 36)},
    {0x78, 5, 9, X(9, 5)},
    {0x78, 5, 10, X(10, 0)},
    {0x78, 5, 11, X(11, 1)},
    {0x78, 5, 12, X(12, 0)},
    {0x78, 5, 13, ""},
    {0x78, 3, 0, ""},
    // deinterlacer
    {0x7A, 1, 0, B(0)},
    {0x7A, 3, 0, B(1)},
    {0x7A, 5, 0, B(0)},
    {0x7A, 7, 0, B(1)},
    {0x7A, 9, 0, B(0)},
    {0x7A, 11, 0, B(1)},
    {0x7A, 13, 0, B(3)},
    {0x7A, 15, 0, B(3)},
    {0x7A, 17, 0, B(0)},
    {0x7A, 19, 0, ""},
    {0x7A, 2, 0, ""},
    // display settings
    {0x80, 5, 0, W(100)},
    {0x80, 5, 1, W(100)},
    {0x80, 5, 2, W(100)},
    {0x80, 5, 3, ""},
    {0x80, 7, 0, W(0)},
    {0x80, 9, 0, B(0)},
    {0x80, 11, 0, X(0, 0)},
    {0x80, 11, 2, X(2, 0)},
    {0x80, 11, 3, ""},
    {0x80, 15, 0, W(0)},
    {0x80, 17, 0, W(0)},
    {0x80, 19, 0, ""},
    {0x80, 21, 0, B(0)},
    {0x80, 23, 0, B(0)},
    {0x80, 25, 0, B(0)},
    {0x80, 27, 0, B(0)},
    {0x80, 29, 0, B(0)},
    {0x80, 31, 0, B(0)},
    {0x80, 33, 0, B(0)},
    {0x80, 35, 0, B(0)},
    {0x80, 37, 0, B(0)},
    {0x80, 41, 0, W(0)},
    {0x80, 41, 3, ""},
    {0x80, 43, 0, W(100)},
    {0x80, 43, 1, W(100)},
    {0x80, 43, 2, W(100)},
    {0x80, 43, 3, ""},
    {0x80, 45, 0, ""},
    {0x80, 49, 0, B(0)},
    // groups without queries
    {0x6D, 1, 0, ""},
    {0x6F, 1, 0, ""},
    {0x72, 1, 0, ""},
    {0x79, 1, 0, ""},
    {0x95, 1, 0, ""},
    {0x9A, 1, 0, ""},
    {0xF0, 1, 0, ""},
    {0xF2, 1, 0, ""},
    {0x6A, 1, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Queries, DefaultsQueryTest, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) {
                             const QueryCase& c = info.param;
                             // The name is made of group, function and selector, so each
                             // combination may appear only once in the table; GoogleTest does not
                             // accept two cases with the same name.
                             return "Group" + name_hex(static_cast<unsigned>(c.group)) +
                                    "Function" + name_number(c.function) + "Selector" +
                                    name_number(c.b4);
                         });

TEST_F(StatusReplyTest, ValuesOfTheCurrentChannelAndOnlyTheirLow16Bits) {
    // Channel 0 keeps its defaults, so an answer from the wrong channel shows: the output width
    // would be 1920 instead of 640.
    g.PM_CHANNEL = 1;
    g.PM_HUE[1] = -5;
    g.PM_OWIN_HST[1] = -10;
    // Wider than 16 bits on purpose: 0x12345 must be answered as 0x2345. The next two test
    // single-byte answers, where 0x1FF becomes FF and 0x103 becomes 03.
    g.PM_BRIGHT_B[1] = 0x12345;
    g.PM_CLRM2[1] = 0x1FF;
    g.PM_TNR[1] = 0x103;
    g.PM_SIGMODE[1] = 7;
    EXPECT_EQ(query(0x80, 7), W(0xFFFB));
    EXPECT_EQ(query(0x6C, 1, 2), reply(0x01, 0x02, 0xF6, 0xFF));
    EXPECT_EQ(query(0x6C, 1, 0), X(0, 640));
    EXPECT_EQ(query(0x80, 41, 2), W(0x2345));
    EXPECT_EQ(query(0x80, 11, 1), X(1, 0xFF));
    EXPECT_EQ(query(0x80, 25), B(3));
    EXPECT_EQ(query(0x73, 1), W(7));
    EXPECT_EQ(query(0x6B, 3), B(1));
}

TEST_F(StatusReplyTest, AlphaQueriesNameTheirChannel) {
    g.PM_CHANNEL = 1;
    g.PM_ALPHA[0] = 10;
    g.PM_ALPHA[1] = 20;
    // Function 7 answers for channel 0 and function 9 for channel 1, although channel 1 is the
    // current one throughout.
    EXPECT_EQ(query(0x76, 7), B(10));
    EXPECT_EQ(query(0x76, 9), B(20));
}

TEST_F(StatusReplyTest, RegisterQueriesReadTheChipRaw) {
    g.PM_CHANNEL = 1;
    board->chip().write(0x05, 0x10, 1, 0xA7);
    board->chip().write(0x12, 0x08, 1, 0xFE); // the channel 1 copy of bank 0x07
    // Drops whatever the two preparing writes left, so the list below holds nothing but the
    // traffic of the queries.
    take_trace();
    // Bank and register come from the query itself, and bank 05 is read as named even though
    // channel 1 is current.
    EXPECT_EQ(query(0x69, 1, 0x05, 0x10), B(0xA7));
    // This query does follow the current channel and reads bank 12 hex. Of the stored FE only 02
    // is answered, so part of the byte is masked out.
    EXPECT_EQ(query(0x80, 13), B(0x02));
    EXPECT_THAT(take_trace(),
                ::testing::ElementsAre("S 05", "R 05 10 1 000000A7", "S 12", "R 12 08 1 000000FE"));
}

TEST_F(StatusReplyTest, InputFormatChangedIsReadAndCleared) {
    load_mode_table({row_1080p60()});
    // The measurement recognises the input with the help of the table loaded before it, and marks
    // the format as changed.
    get_input(0);
    forget_output();
    EXPECT_EQ(query(0x73, 42), W(1));
    // Answering clears the mark, so the host sees each change once.
    EXPECT_EQ(query(0x73, 42), W(0));
    EXPECT_EQ(query(0x73, 15), W(g.InputFormat_FV[0]));
    // The rate is kept in hundredths, 6000 for 60 Hz; measuring may put it off by up to 2.
    EXPECT_NEAR(g.InputFormat_FV[0], 6000, 2);
}

struct OutputCase {
    int channel;
    int output_channel;
    int b4;
    int value;
};

class OutputTimingQueryTest : public StatusReplyTest,
                              public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTimingQueryTest, TheCurrentChannelChoosesTheOutput) {
    const OutputCase& c = GetParam();
    // Makes the second output differ from the first, whose line total is 2200, so the answer shows
    // which one was asked.
    g.P2_PANEL_HS_CYCL = 2000;
    g.PM_CHANNEL = c.channel;
    g.PM_OUTPUT_CHANNEL = c.output_channel;
    EXPECT_EQ(query(0x78, 5, c.b4), X(c.b4, c.value));
}

// The first two cases set the output channel against the current channel, and the answer follows
// the current channel. Selector 2 gives 148 for output 2 as well, the same as the default of
// output 1.
INSTANTIATE_TEST_SUITE_P(Outputs, OutputTimingQueryTest,
                         ::testing::Values(OutputCase{0, 1, 0, 2200}, OutputCase{1, 0, 0, 2000},
                                           OutputCase{1, 1, 0, 2000}, OutputCase{0, 0, 8, 36},
                                           OutputCase{1, 0, 8, 20}, OutputCase{1, 0, 2, 148}),
                         [](const auto& info) {
                             const OutputCase& c = info.param;
                             return "Channel" + name_number(c.channel) + "Output" +
                                    name_number(c.output_channel) + "Value" + name_number(c.b4);
                         });

TEST_F(StatusReplyTest, TheFrameRateTravelsInHundredths) {
    for (int hundredths : {2397, 2398, 2400, 2997, 5000, 5994, 6000, 11988, 12000}) {
        // A rate such as 23.97 has no exact float, so times 100 it may fall just short of 2397.
        // The answer must still be the exact number, which simply cutting off the fraction would
        // not guarantee.
        g.V_Rate_Buffer[0] = static_cast<float>(hundredths) / 100.0f;
        // Whole-number division on purpose: channel 1 gets 23.0 where channel 0 has 23.97, so the
        // answers 2300 and 2397 tell the channels apart.
        g.V_Rate_Buffer[1] = static_cast<float>(hundredths / 100);
        EXPECT_EQ(query(0x78, 5, 10), X(10, hundredths));
        g.PM_CHANNEL = 1;
        EXPECT_EQ(query(0x78, 5, 10), X(10, hundredths / 100 * 100));
        // Back to channel 0, because the next round begins with its rate.
        g.PM_CHANNEL = 0;
    }
}

TEST_F(StatusReplyTest, ModeTableFieldsByFunction) {
    ModeRow r = row_1080i60();
    r.col3 = 5;
    r.col9 = 0x1234;
    // More than a byte can hold; function 33 must answer just the low byte, 01.
    r.hs_pol = 0x101;
    r.vs_pol = 1;
    // Sent in hundredths with the rest cut off, not rounded: 74.176 becomes 7417.
    r.pclk = 74.176;
    r.iformat = 3;
    r.color_spec = 2;
    r.sf24 = 1;
    // The changed row is loaded second and is therefore row 1, the selector used in all queries
    // below.
    load_mode_table({row_1080p60(), r});
    forget_output();
    // Pairs of function and expected value, for the odd functions 11 to 45. The 5625 of function
    // 13 is in tenths: 562.5 lines per field, half of the 1125 in an interlaced frame.
    const std::pair<int, int> fields[] = {
        {11, 2200}, {13, 5625}, {15, 5},  {17, 1920}, {19, 540}, {21, 0x1234},
        {23, 6000}, {25, 192},  {27, 20}, {29, 44},   {31, 5},   {33, 0x01},
        {35, 1},    {37, 7417}, {39, 3},  {41, 2},    {43, 1},   {45, 1}};
    for (auto [function, value] : fields)
        EXPECT_EQ(query(0x74, function, 1), X(1, value)) << "function " << function;
    EXPECT_EQ(query(0x74, 47, 1), "");
    // Neither the function after the last field nor an even number inside the range gets a reply.
    EXPECT_EQ(query(0x74, 12, 1), "");
}

TEST_F(StatusReplyTest, RowsNotLoadedAnswerZeros) {
    load_mode_table({row_1080p60()});
    forget_output();
    // Only row 0 is loaded. The others, up to 255, the highest a selector byte can name, still get
    // a reply that echoes the row with a zero value, unlike an unknown function, which gets none.
    for (int row : {1, 249, 250, 255}) {
        EXPECT_EQ(query(0x74, 11, row), X(row, 0)) << row;
        EXPECT_EQ(query(0x74, 37, row), X(row, 0)) << row;
    }
}

} // namespace
} // namespace c812::test
