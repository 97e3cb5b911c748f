// Command frames out and replies back, as tables of cases.
#include "frame_codec.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

namespace c812::host {
namespace {

struct EncodeCase {
    const char* name;
    Command command;
    const char* text;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheHeaderAndEightBytesInUpperCaseHex) {
    EXPECT_EQ(encode(GetParam().command), GetParam().text);
}

// Group, function and b4 to b6 follow the fixed header, two digits each, and a 00 closes the text.
// Function 35 is written in decimal here and appears as 23.
const EncodeCase kEncodeCases[] = {
    {"VersionQuery", {0x69, 35}, ":TOVC02000000692300000000"},
    {"AllArgumentBytes", {0x80, 40, 0x01, 0xF6, 0xFF}, ":TOVC02000000802801F6FF00"},
    {"HighBytes", {0xF2, 0xFF, 0xAB, 0xCD, 0xEF}, ":TOVC02000000F2FFABCDEF00"},
};

INSTANTIATE_TEST_SUITE_P(Frames, EncodeTest, ::testing::ValuesIn(kEncodeCases), test::CaseName{});

// Reply{} is the acknowledgement and Reply{false, ...} holds four data bytes; nothing means that
// the line is no reply.
struct DecodeCase {
    const char* name;
    const char* line;
    std::optional<Reply> reply;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, RecognisesAcknowledgementsAndDataReplies) {
    EXPECT_EQ(decode_reply(GetParam().line), GetParam().reply);
}

const DecodeCase kDecodeCases[] = {
    {"Acknowledgement", ":FRVC06", Reply{}},
    {"AcknowledgementWithCarriageReturn", ":FRVC06\r", Reply{}},
    {"DataReply", ":FRVC0601015f00", Reply{false, {0x01, 0x01, 0x5F, 0x00}}},
    {"UpperCaseDigits", ":FRVC0601F6FF00", Reply{false, {0x01, 0xF6, 0xFF, 0x00}}},
    {"AfterADiagnosticWithoutLineEnd", "Set clock over.:FRVC06012a00ff\r\n",
     Reply{false, {0x01, 0x2A, 0x00, 0xFF}}},
    {"ExtraDigits", ":FRVC0601015f00ff", std::nullopt},
    {"ShortDataReply", ":FRVC06010", std::nullopt},
    {"NotHex", ":FRVC0601zz0000", std::nullopt},
    {"Diagnostic", "Set System Param", std::nullopt},
    {"HostFrameEcho", ":TOVC02000000692300000000", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Replies, DecodeTest, ::testing::ValuesIn(kDecodeCases), test::CaseName{});

struct PlaceCase {
    const char* name;
    Slot slot;
    int value;
    Command expected; // from a frame with b4..b6 zero
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, PutsTheValueInItsBytesLowFirst) {
    Command c;
    place(c, GetParam().slot, GetParam().value);
    EXPECT_EQ(c, GetParam().expected);
}

// A byte slot keeps the low eight bits, so 0x1FF leaves 0xFF. Words are two's complement, low byte
// first: -10 is 0xFFF6 and becomes F6, FF.
const PlaceCase kPlaceCases[] = {
    {"ByteInB4", Slot::B4, 7, {0, 0, 7, 0, 0}},
    {"ByteInB5", Slot::B5, 0x1FF, {0, 0, 0, 0xFF, 0}},
    {"ByteInB6", Slot::B6, 200, {0, 0, 0, 0, 200}},
    {"WordInB5B6", Slot::V, 0x1234, {0, 0, 0, 0x34, 0x12}},
    {"NegativeWordInB5B6", Slot::V, -10, {0, 0, 0, 0xF6, 0xFF}},
    {"WordInB4B5", Slot::W, -90, {0, 0, 0xA6, 0xFF, 0}},
};

INSTANTIATE_TEST_SUITE_P(Frames, PlaceTest, ::testing::ValuesIn(kPlaceCases), test::CaseName{});

struct ExtractCase {
    const char* name;
    std::array<std::uint8_t, 4> bytes;
    Layout layout;
    bool is_signed;
    // The index that was asked for; the Indexed rows compare it with the reply's second byte.
    std::uint8_t b4;
    std::optional<int> value;
};

class ExtractTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTest, ReadsTheValueOfItsLayout) {
    const ExtractCase& c = GetParam();
    EXPECT_EQ(extract(Reply{false, c.bytes}, c.layout, c.is_signed, c.b4), c.value);
}

const ExtractCase kExtractCases[] = {
    {"Byte", {1, 0xC8, 0, 0}, Layout::Byte, false, 0, 200},
    {"Word", {1, 0x80, 0x07, 0}, Layout::Word, false, 0, 1920},
    {"SignedWordNegative", {1, 0xF6, 0xFF, 0}, Layout::Word, true, 0, -10},
    {"UnsignedWordKeepsBit15", {1, 0xFF, 0xFF, 0}, Layout::Word, false, 0, 65535},
    {"Indexed", {1, 2, 0x00, 0x05}, Layout::Indexed, false, 2, 1280},
    {"IndexedSigned", {1, 2, 0xF6, 0xFF}, Layout::Indexed, true, 2, -10},
    {"IndexedForAnotherB4", {1, 3, 0x00, 0x05}, Layout::Indexed, false, 2, std::nullopt},
    {"PairFirst", {1, 0, 10, 200}, Layout::PairFirst, false, 0, 10},
    {"PairSecond", {1, 0, 10, 200}, Layout::PairSecond, false, 0, 200},
    // Replies of another shape answer another query (a late version reply
    // 01 01 5f 00 read as a word, a pair taken for a byte).
    {"FirstByteNot01", {0, 0xC8, 0, 0}, Layout::Byte, false, 0, std::nullopt},
    {"ByteWithHighBytes", {1, 0x01, 0x5F, 0}, Layout::Byte, false, 0, std::nullopt},
    {"WordWithByte3", {1, 0x01, 0x5F, 0x01}, Layout::Word, false, 0, std::nullopt},
    {"PairWithByte1", {1, 1, 10, 200}, Layout::PairSecond, false, 0, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Replies, ExtractTest, ::testing::ValuesIn(kExtractCases),
                         test::CaseName{});

// Nothing, not 0, so that a caller can tell an acknowledgement from a reply whose value is zero.
TEST(Extract, AnAcknowledgementCarriesNoValue) {
    EXPECT_EQ(extract(Reply{}, Layout::Byte, false), std::nullopt);
}

} // namespace
} // namespace c812::host
