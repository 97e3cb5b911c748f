// The six-axis block frame, built field by field here from the frame layout
// (bytes after ":TOVC0200", 16-bit fields low byte first), against the
// library's; and the JSON form a preset or a file carries.
#include "six_axis.h"

#include <gtest/gtest.h>

#include <string>

namespace c812::host {
namespace {

// The 47 bytes as the layout places them: bytes 0-6 a command frame of
// group 0xF0, b4 the channel; gains at 7 + 2k, hue shifts at 19 + 2k, value
// factors at 31 + k, interpolation at 37, rings at 38 + j, rings off at 46.
std::string by_hand(int channel, const std::string& gains, const std::string& hues,
                    const std::string& values, const std::string& tail) {
    return ":TOVC0200" + std::string("0000F000") + (channel == 0 ? "00" : "01") + "0000" + gains +
           hues + values + tail;
}

TEST(SixAxisFrame, NeutralIsTheDocumentedExample) {
    EXPECT_EQ(
        six_axis_frame(SixAxisSet{}, 1),
        ":TOVC02000000F00001000064006400640064006400640000000000000000000000000064646464646400"
        "646464646464646400");
}

TEST(SixAxisFrame, EachFieldLandsWhereTheLayoutPutsIt) {
    struct Case {
        const char* name;
        SixAxisSet set;
        int channel;
        std::string expected;
    };
    SixAxisSet red_gain;
    red_gain.axes[0].gain = 150;
    SixAxisSet shifts;
    shifts.axes[1].hue = -5;
    shifts.axes[5].hue = 180;
    shifts.axes[4].value = 90;
    SixAxisSet profile;
    profile.raised_cosine = true;
    profile.rings = {0, 10, 20, 30, 40, 50, 255, 100};
    profile.rings_off = true;
    SixAxisSet big;
    big.axes[3].gain = 500;
    const std::string neutral_gains = "640064006400640064006400";
    const std::string no_shifts = "000000000000000000000000";
    const std::string neutral_values = "646464646464";
    const std::string neutral_tail = "00"
                                     "6464646464646464"
                                     "00";
    const Case cases[] = {
        {"red gain 150", red_gain, 0,
         by_hand(0, "960064006400640064006400", no_shifts, neutral_values, neutral_tail)},
        {"yellow hue -5, magenta hue 180, blue value 90", shifts, 1,
         by_hand(1, neutral_gains, "0000FBFF000000000000B400", "646464645A64", neutral_tail)},
        {"cosine, a profile, rings off", profile, 0,
         by_hand(0, neutral_gains, no_shifts, neutral_values,
                 "01"
                 "000A141E2832FF64"
                 "01")},
        {"cyan gain 500 takes both bytes", big, 1,
         by_hand(1, "640064006400F40164006400", no_shifts, neutral_values, neutral_tail)},
    };
    for (const Case& c : cases) {
        const std::string frame = six_axis_frame(c.set, c.channel);
        EXPECT_EQ(frame.size(), 9u + 2 * 47) << c.name;
        EXPECT_EQ(frame, c.expected) << c.name;
    }
}

TEST(SixAxisJson, ReadsWhatItWritesAndKeepsWhatADocumentLacks) {
    SixAxisSet set;
    set.axes[2] = {120, -30, 80};
    set.raised_cosine = true;
    set.rings[7] = 0;
    std::string error;
    std::optional<SixAxisSet> back = parse_six_axis(six_axis_json(set), SixAxisSet{}, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, set);
    std::optional<SixAxisSet> partial =
        parse_six_axis(nlohmann::json::parse(R"({"red": {"gain": 150}})"), set, error);
    ASSERT_TRUE(partial) << error;
    EXPECT_EQ(partial->axes[0].gain, 150);
    EXPECT_EQ(partial->axes[0].hue, 0);
    EXPECT_EQ(partial->axes[2], set.axes[2]);
}

TEST(SixAxisJson, RefusesWhatTheFrameCannotCarry) {
    struct Case {
        const char* document;
        const char* error;
    };
    const Case cases[] = {
        {R"({"red": {"gain": 501}})", "red.gain: 501 is out of range (0..500)"},
        {R"({"red": {"gain": 18446744073709551615}})",
         "red.gain: 18446744073709551615 is out of range (0..500)"},
        {R"({"yellow": {"hue": -181}})", "yellow.hue: -181 is out of range (-180..180)"},
        {R"({"blue": {"value": 1.5}})", "blue.value: 1.5 is not an integer (0..255)"},
        {R"({"blue": {"tint": 1}})", "blue.tint: unknown field"},
        {R"({"purple": {}})", "purple: unknown field of a six-axis set"},
        {R"({"rings": [1, 2]})", "rings: a list of 8 weights in %"},
        {R"({"rings": [1, 2, 3, 4, 5, 6, 7, 256]})", "rings[7]: 256 is out of range (0..255)"},
        {R"({"interpolation": "cubic"})",
         R"(interpolation: "cubic" is neither "linear" nor "cosine")"},
        {R"({"rings-off": 1})", "rings-off: 1 is not true or false"},
        {R"([1])", "a six-axis set is a JSON object"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_six_axis(nlohmann::json::parse(c.document), SixAxisSet{}, error))
            << c.document;
        EXPECT_EQ(error, c.error) << c.document;
    }
}

} // namespace
} // namespace c812::host
