// Lines however the line between delivers the board's line ends, in any
// chunking.
#include "line_reader.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace c812::host {
namespace {

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<std::string> read_all(LineReader& reader) {
    std::vector<std::string> lines;
    while (std::optional<std::string> l = reader.next())
        lines.push_back(*l);
    return lines;
}

class LineReaderTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderTest, GivesTheSameLinesWholeAndByteByByte) {
    const LineCase& c = GetParam();
    LineReader whole;
    whole.feed(c.bytes);
    EXPECT_EQ(read_all(whole), c.lines);
    LineReader bytewise;
    std::vector<std::string> got;
    for (char b : c.bytes) {
        bytewise.feed(std::string_view(&b, 1));
        for (const std::string& l : read_all(bytewise))
            got.push_back(l);
    }
    EXPECT_EQ(got, c.lines);
}

const LineCase kLineCases[] = {
    {"RawLineEnds", ":FRVC06\r\nC812A REG\r\n", {":FRVC06", "C812A REG"}},
    {"OutputProcessingDoublesTheCarriageReturn", "BANK23\r\r\n00 01\r\r\n", {"BANK23", "00 01"}},
    {"CarriageReturnAlone", "one\rtwo\r", {"one", "two"}},
    {"LineFeedAlone", "one\ntwo\n", {"one", "two"}},
    {"EmptyLinesAndRunsOfEndsVanish", "\r\n\r\n\r\r\r\nx\n\n", {"x"}},
    {"NulBytesAreDropped", std::string(":FRV\0C06\r\n", 10), {":FRVC06"}},
    {"APartialLineWaitsForItsEnd", "complete\npart", {"complete"}},
    {"ALongLineIsCut",
     std::string(LineReader::kMaxLine + 3, 'a') + "\n",
     {std::string(LineReader::kMaxLine, 'a'), "aaa"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineReaderTest, ::testing::ValuesIn(kLineCases), test::CaseName{});

TEST(LineReader, HoldsNoMoreThanOneLineOfAnEndlessLine) {
    LineReader reader;
    for (int i = 0; i < 100; ++i)
        reader.feed(std::string(1000, 'x'));
    EXPECT_LT(reader.partial(), LineReader::kMaxLine);
}

} // namespace
} // namespace c812::host
