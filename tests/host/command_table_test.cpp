// The command table: values in their natural units, the table's own
// consistency, and the reference page that docs/host-tool.md carries.
#include "command_table.h"
#include "reference.h"
#include "setting_values.h"

#include "support/case_name.h"
#include "support/generated_section.h"

#include <gmock/gmock.h>

#include <set>

namespace c812::host {
namespace {

using ::testing::HasSubstr;

struct ParseCase {
    const char* name;
    const char* setting;
    const char* text;
    std::optional<int> value; // nothing: refused
    const char* why = "";     // what the refusal says
};

class ParseValueTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValueTest, TakesNaturalUnitsAndRefusesWhatIsOutOfRange) {
    const ParseCase& c = GetParam();
    std::string error;
    EXPECT_EQ(parse_value(*find_setting(c.setting), c.text, error), c.value);
    if (!c.value) {
        const Setting& s = *find_setting(c.setting);
        EXPECT_THAT(error, HasSubstr(describe_range(s)));
        EXPECT_THAT(error, HasSubstr(c.setting));
        EXPECT_THAT(error, HasSubstr(c.why));
    }
}

const ParseCase kParseCases[] = {
    {"SignedNegative", "brightness-r", "-10", -10},
    {"SignedLowestOfRange", "brightness-r", "-2048", -2048},
    {"SignedBelowRange", "brightness-r", "-2049", std::nullopt},
    {"HexNumber", "color-correction-blue", "0x7f", 127},
    {"AboveRange", "gamma", "8", std::nullopt, "is out of range"},
    {"NotANumber", "gamma", "two", std::nullopt, "is not a number"},
    {"TrailingCharacters", "hue", "10deg", std::nullopt},
    {"BoolOn", "flip", "on", 1},
    {"BoolOffUpperCase", "flip", "OFF", 0},
    {"BoolAsNumber", "flip", "1", 1},
    {"BoolTwo", "flip", "2", std::nullopt},
    {"MenuByName", "layout", "pip", 1},
    {"MenuNameWithColon", "scaling", "16:9", 5},
    {"MenuUnknownName", "layout", "quad", std::nullopt, "is not one of"},
    {"MenuNumberIsNoName", "layout", "20", std::nullopt},
    {"HundredthsTwoPlaces", "timing-rate", "59.94", 5994},
    {"HundredthsOnePlace", "timing-rate", "59.9", 5990},
    {"HundredthsWhole", "timing-rate", "60", 6000},
    {"HundredthsThreePlaces", "timing-rate", "59.940", std::nullopt, "has more than two decimals"},
    {"HundredthsManyPlaces", "timing-rate", "59.99999999999999999999999", std::nullopt,
     "has more than two decimals"},
    {"HundredthsNotADecimal", "timing-rate", "59.9x", std::nullopt, "is not a number"},
    {"HundredthsTwoDots", "timing-rate", "59.9.4", std::nullopt, "is not a number"},
    {"HundredthsNegative", "timing-rate", "-1", std::nullopt},
    {"FormatRowNumber", "output-format", "4", 4},
    {"FormatBeyondTable", "output-format", "250", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Values, ParseValueTest, ::testing::ValuesIn(kParseCases),
                         test::CaseName{});

struct FormatCase {
    const char* name;
    const char* setting;
    int value;
    const char* text;
};

class FormatValueTest : public ::testing::TestWithParam<FormatCase> {};

// The same text is printed and parsed again, so 2350 must become 23.5 with its trailing zero
// dropped, and 23.5 must become 2350.
TEST_P(FormatValueTest, PrintsWhatParseTakes) {
    const FormatCase& c = GetParam();
    const Setting& s = *find_setting(c.setting);
    EXPECT_EQ(format_value(s, c.value), c.text);
    std::string error;
    EXPECT_EQ(parse_value(s, c.text, error), c.value);
}

const FormatCase kFormatCases[] = {
    {"Signed", "hue", -90, "-90"},
    {"Bool", "upside-down", 1, "on"},
    {"Menu", "input", 1, "hdmi2"},
    {"HundredthsWhole", "timing-rate", 5000, "50"},
    {"HundredthsOneDecimal", "timing-rate", 2350, "23.5"},
    {"HundredthsTwoDecimals", "timing-rate", 2397, "23.97"},
};

INSTANTIATE_TEST_SUITE_P(Values, FormatValueTest, ::testing::ValuesIn(kFormatCases),
                         test::CaseName{});

TEST(CommandTable, NamesAreUniqueAndEveryRowCanBeUsed) {
    std::set<std::string_view> names;
    for (const Setting& s : settings()) {
        // insert reports false in second for a name already seen. Actions go into the same set
        // below, so an action cannot share a setting's name either.
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_TRUE(s.settable() || s.readable()) << s.name;
        EXPECT_LE(s.min, s.max) << s.name;
        // Setting frames use even function bytes, queries odd ones (0x73/42 excepted).
        if (s.settable()) {
            EXPECT_EQ(s.set_function % 2, 0) << s.name;
        }
        if (s.readable() && !(s.group == 0x73 && s.query_function == 42)) {
            EXPECT_EQ(s.query_function % 2, 1) << s.name;
        }
    }
    for (const Action& a : actions())
        EXPECT_TRUE(names.insert(a.name).second) << a.name;
}

// A pair is two settings carried by one frame, so changing one half also sends the other. Both
// must name each other, agree on set_bytes and on the query, and use different slots, or one value
// would overwrite the other.
TEST(CommandTable, PairHalvesShareOneFrameAndFillEachOthersByte) {
    for (const Setting& s : settings()) {
        if (s.partner.empty())
            continue;
        const Setting* other = find_setting(s.partner);
        ASSERT_NE(other, nullptr) << s.name;
        EXPECT_EQ(other->partner, s.name);
        EXPECT_EQ(other->set_bytes, s.set_bytes) << s.name;
        EXPECT_NE(other->slot, s.slot) << s.name;
        EXPECT_EQ(other->query_function, s.query_function) << s.name;
    }
    const Setting& min = *find_setting("color-key-red-min");
    // The third argument is the partner's value: 16 goes to b5 as the minimum and 240 to b6 as the
    // maximum.
    EXPECT_EQ(setting_command(min, 16, 240), (Command{0x76, 36, 0, 16, 240}));
    const Setting& key = *find_setting("color-key");
    // On, keyed outside the range (side 1).
    EXPECT_EQ(setting_command(key, 1, 1), (Command{0x76, 34, 0, 1, 1}));
}

TEST(CommandTable, MenuSettingsSendTheirSetCodeAndReadTheirReadCode) {
    const Setting& layout = *find_setting("layout");
    std::string error;
    int dual = *parse_value(layout, "dual", error);
    // One menu position has two codes: dual goes out as b4 2 with b5 23, and the board reports the
    // same layout as 5.
    EXPECT_EQ(setting_command(layout, dual), (Command{0x6B, 0, 2, 23, 0}));
    EXPECT_EQ(reply_value(layout, Reply{false, {1, 5, 0, 0}}), dual);
    // The minimum-delay layout reports itself as picture in picture.
    int min_delay = *parse_value(layout, "pip-min-delay", error);
    EXPECT_EQ(setting_command(layout, min_delay).b5, 25);
    EXPECT_EQ(reply_value(layout, Reply{false, {1, 1, 0, 0}}), *parse_value(layout, "pip", error));
    const Setting& hpol = *find_setting("timing-hpol");
    // The two directions have opposite senses here: b5 1 sets negative, while a reported 1 means
    // positive.
    EXPECT_EQ(setting_command(hpol, *parse_value(hpol, "negative", error)).b5, 1);
    EXPECT_EQ(reply_value(hpol, Reply{false, {1, 5, 1, 0}}), *parse_value(hpol, "positive", error));
}

TEST(Reference, TheHostToolPageCarriesTheTablesReference) {
    EXPECT_TRUE(test::carries_section(
        C812_SOURCE_DIR "/docs/host-tool.md", "<!-- reference: c812ctl reference -->",
        "<!-- end of reference -->", reference_text(), "build/default/c812ctl reference"));
}

} // namespace
} // namespace c812::host
