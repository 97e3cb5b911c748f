/*
 * Checks the path from a received line to a decoded frame, starting with the text search, the hex
 * digit rule and the reply format, then the whole intake step. The intake tests queue a line on
 * the simulated console, call Communicate_Device_RW once and look at the printed text and the
 * buffers in g. A line counts as a frame when the header stands at its very start, and the word
 * quit takes precedence over a frame on the same line. The last decoded bytes and the last frame
 * line stay in g between calls, while the receive buffer is cleared.
 */
#include "hostlink/framing.h"

#include "support/case_name.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace c812::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct SearchCase {
    const char* name;
    const char* text;
    const char* pattern;
    // Counted from 1, so that 0 is free to mean not found; an empty text or an empty pattern also
    // gives 0.
    unsigned position;
};

class StringSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StringSearchTest, FindsTheFirstOccurrenceCountedFromOne) {
    EXPECT_EQ(String_Search(GetParam().text, GetParam().pattern), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringSearchTest,
    ::testing::Values(SearchCase{"FirstCharacter", "abc", "a", 1},
                      SearchCase{"LastCharacter", "abc", "c", 3},
                      SearchCase{"WholeText", "abc", "abc", 1},
                      SearchCase{"FirstOfTwo", "xabcabc", "abc", 2},
                      SearchCase{"Absent", "abc", "abd", 0}, SearchCase{"EmptyText", "", "a", 0},
                      SearchCase{"BothEmpty", "", "", 0}, SearchCase{"EmptyPattern", "abc", "", 0},
                      SearchCase{"PatternLongerThanText", "ab", "abc", 0},
                      SearchCase{"HeaderAfterABlank", " :TOVC0200", ":TOVC0200", 2}),
    CaseName{});

TEST(DigitRuleTest, HexDigitsInEitherCaseAndZeroForAnythingElse) {
    // Besides plain digits, the list holds the characters just outside each range: '/' and ':'
    // around 0 to 9, '@' and 'G' around A to F, '`' and 'g' around a to f. An off-by-one bound
    // would turn one of them into a nonzero value.
    const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                           {'F', 15}, {'g', 0},  {'G', 0},  {' ', 0},  {'/', 0},
                                           {':', 0},  {'@', 0},  {'`', 0},  {'\n', 0}, {'\0', 0},
                                           {'x', 0},  {'c', 12}, {'D', 13}};
    for (auto [c, value] : digits)
        EXPECT_EQ(ASCII_2_INT(c), value) << "'" << c << "'";
    EXPECT_EQ(HexCharToByte("aB"), 0xAB);
    EXPECT_EQ(HexCharToByte("Ab"), 0xAB);
    // A bad character zeroes only its own half of the byte: "G1" loses the high digit and gives
    // 0x01, while "1 " loses the low one and gives 0x10.
    EXPECT_EQ(HexCharToByte("G1"), 0x01);
    EXPECT_EQ(HexCharToByte("1 "), 0x10);
    EXPECT_EQ(HexCharToByte("ff"), 0xFF);
}

TEST(ReplyTest, DataRepliesAreLowerCaseHex) {
    StringConsole console;
    g = Globals{};
    g.os.console = &console;
    sendPc_data(0xAB, 0, 0x10, 0x09);
    sendPc_data(0x01, 0x2A, 0x00, 0xFF);
    sendPc_data(0, 0, 0, 0);
    Send_ACK();
    // Each data byte takes two digits, so 0x09 is sent as 09. The acknowledgement is the bare
    // reply header with no data.
    EXPECT_EQ(console.out, ":FRVC06ab001009\n:FRVC06012a00ff\n:FRVC0600000000\n:FRVC06\n");
    // g outlives the local console, so the pointer to it has to be dropped before the test
    // returns.
    g = Globals{};
}

class FramingTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
    }

    // One intake step with the line waiting; returns what was printed.
    std::string intake(const std::string& line) {
        console.send(line);
        Communicate_Device_RW();
        return console.take_out();
    }

    // Taking the array by reference keeps its size, so the check covers the whole buffer and not
    // just the text up to the first zero.
    static bool all_zero(const char (&buffer)[kLineCapacity]) {
        return std::all_of(std::begin(buffer), std::end(buffer), [](char c) { return c == 0; });
    }
};

// Has to stay above kHeaderCases, which copies it: such objects are initialized in the order of
// their definitions within a file. The frame that asks for it has group 0x69 and function 0x23.
const std::string kVersionReply = reply(0x01, 0x01, 0x5F, 0x00);

struct HeaderCase {
    const char* name;
    std::string line;
    std::string out;
};

class FrameHeaderTest : public FramingTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(FrameHeaderTest, OnlyTheHeaderAtTheStartMakesAFrame) {
    EXPECT_EQ(intake(GetParam().line), GetParam().out);
    // The receive buffer is cleared after lines that are no frames as well, so nothing is left
    // over for the next intake.
    EXPECT_TRUE(all_zero(g.Command_Receive));
}

const HeaderCase kHeaderCases[] = {
    {"AtTheStart", ":TOVC020000006923000000\n", kVersionReply},
    {"UpperCaseDigits", ":TOVC020000006B05000000\r\n", reply(0x01, 0, 0, 0)},
    {"LowerCaseDigits", ":TOVC020000006b05000000\r\n", reply(0x01, 0, 0, 0)},
    {"AfterAStrayCharacter", " :TOVC020000006923000000\n", ""},
    {"LowerCaseHeader", ":tovc020000006923000000\n", ""},
    {"OtherText", "hello\n", ""},
    {"NoLineEnd", ":TOVC020000006923000000", kVersionReply},
    {"MissingCharactersAreZero", ":TOVC020000006923\n", kVersionReply},
};

INSTANTIATE_TEST_SUITE_P(Lines, FrameHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramingTest, DecodesTheEightBytesOfAFrame) {
    intake(":TOVC0200a1B2c3D4e5F60718\n");
    EXPECT_THAT(g.Communicate_CMD,
                ElementsAreArray({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}));
}

TEST_F(FramingTest, AShortFrameDecodesItsMissingCharactersAsZero) {
    intake(":TOVC020012346F2");
    // The lone digit 2 becomes the high half of 0x20, and the bytes after it are 0. In the next
    // line "2G" gives 0x20 again and "1" followed by the line end gives 0x10.
    EXPECT_THAT(g.Communicate_CMD, ElementsAreArray({0x12, 0x34, 0x6F, 0x20, 0, 0, 0, 0}));
    intake(":TOVC0200ffff6F2G1\n");
    EXPECT_THAT(g.Communicate_CMD, ElementsAreArray({0xFF, 0xFF, 0x6F, 0x20, 0x10, 0, 0, 0}));
}

TEST_F(FramingTest, KeepsTheWholeLastFrameLine) {
    // The start is 17 characters long, so the fill brings the line to 205, and the line end makes
    // it 207. Group 0x6F prints nothing, which keeps the expected output empty.
    std::string line = ":TOVC020000006F00" + std::string(205 - 17, 'A') + "\r\n";
    ASSERT_EQ(line.size(), 207u);
    EXPECT_EQ(intake(line), "");
    EXPECT_EQ(std::string(g.Communicate_Rec_CMD), line);
    intake("not a frame\n");
    EXPECT_EQ(std::string(g.Communicate_Rec_CMD), line);
}

TEST_F(FramingTest, ALineLongerThanTheBufferIsSplit) {
    std::string tail = ":TOVC020000006923000000\n";
    // The filler takes every place but the one for the terminating zero. The first intake
    // therefore gets only the x characters, and the header falls at the start of the second piece,
    // where it is recognized as a frame.
    console.send(std::string(kLineCapacity - 1, 'x') + tail);
    Communicate_Device_RW();
    EXPECT_EQ(console.take_out(), "");
    Communicate_Device_RW();
    EXPECT_EQ(console.take_out(), kVersionReply);
}

struct QuitCase {
    const char* name;
    const char* line;
    bool quits;
};

class QuitTest : public FramingTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, QuitAnywhereOnTheLineEndsTheLoop) {
    std::string out = intake(GetParam().line);
    if (GetParam().quits)
        EXPECT_THAT(out, ::testing::EndsWith("quit\n"));
    else
        EXPECT_EQ(out, "");
    EXPECT_EQ(g.Quit, GetParam().quits ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, QuitTest,
                         ::testing::Values(QuitCase{"LowerCase", "quit\n", true},
                                           QuitCase{"UpperCaseWithCrLf", "QUIT\r\n", true},
                                           QuitCase{"InsideALine", "please quit now", true},
                                           QuitCase{"AfterAConsoleRead", "read 17 7c quit\n", true},
                                           QuitCase{"InsideAFrame", ":TOVC020000006923000000quit\n",
                                                    true},
                                           QuitCase{"MixedCaseIsNoQuit", "Quit\n", false},
                                           QuitCase{"SplitWordIsNoQuit", "qu it\n", false}),
                         CaseName{});

TEST_F(FramingTest, AQuitFrameIsNotExecuted) {
    EXPECT_EQ(intake(":TOVC020000006923000000quit\n"), "quit\n");
    // The same frame without the word gets the version reply. Here even its group byte 0x69 is
    // absent, so the line was dropped before decoding.
    EXPECT_THAT(g.Communicate_CMD, ElementsAreArray({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FramingTest, AnEmptyPollChangesNothing) {
    intake(":TOVC0200a1B2c3D4e5F60718\n");
    std::string kept(g.Communicate_Rec_CMD);
    // Set after the first intake, since that frame could change the flag itself; a restart by the
    // empty poll would show as 0.
    g.Time_Up = 1;
    Communicate_Device_RW();
    EXPECT_EQ(console.out, "");
    EXPECT_THAT(take_trace(), IsEmpty());
    EXPECT_TRUE(all_zero(g.Command_Receive));
    EXPECT_EQ(std::string(g.Communicate_Rec_CMD), kept);
    EXPECT_THAT(g.Communicate_CMD,
                ElementsAreArray({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18}));
    EXPECT_EQ(g.Quit, 0);
    EXPECT_EQ(g.Time_Up, 1);
}

} // namespace
} // namespace c812::test
