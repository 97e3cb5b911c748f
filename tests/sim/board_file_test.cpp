#include "sim/board_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace c812::sim {
namespace {

// Returns the parser's verdict; config and error are filled in through the references.
bool parse(const std::string& text, BoardConfig& config, std::string& error) {
    std::istringstream in(text);
    return parse_board_file(in, config, error);
}

TEST(BoardFileTest, DefaultBoard) {
    BoardConfig c = default_board_config();
    EXPECT_EQ(c.inputs[0], builtin_timing("1920x1080p60"));
    EXPECT_EQ(c.inputs[1], builtin_timing("1280x720p60"));
    EXPECT_FALSE(c.inputs[2]);
    EXPECT_FALSE(c.inputs[3]);
    EXPECT_FALSE(c.genlock_circuit);
    EXPECT_EQ(c.request_us, 50);
    EXPECT_EQ(c.chip, (DeviceSetting{true, 0}));
    EXPECT_EQ(c.gpio, (DeviceSetting{true, 0}));
    EXPECT_TRUE(c.i2c_present.empty());
    EXPECT_TRUE(c.events.empty());
}

TEST(BoardFileTest, EveryKeyOfAGoodFile) {
    // Covers the forms a value can take along with comment lines, comments after a value and blank
    // lines. The two timed lines are deliberately out of order, the later one first.
    const std::string text = R"(# a bench board
input.0 = 1920x1080i50            # a built-in standard timing, by name
input.1 = htotal=1650 vtotal=750 width=1280 height=720 hstart=260 vstart=25 rate=60.00 scan=p hpol=+ vpol=-
input.2 = htotal=2640 vtotal=1125 width=1920 height=1080 hstart=192 vstart=20 rate=50 scan=i hpol=- vpol=+ hsync=44 vsync=5
input.3 = none

genlock_circuit = yes
request_us = 8
device.chip = fail-after=120
device.gpio = absent
device.i2c = fail-after=7
i2c.0.90 = present
i2c.1.9A = absent
at 4.5 input.0 = none
at 1 input.3 = 720x576i50
)";
    BoardConfig c = default_board_config();
    std::string error;
    ASSERT_TRUE(parse(text, c, error)) << error;

    EXPECT_EQ(c.inputs[0], builtin_timing("1920x1080i50"));
    // The optional is asserted before it is dereferenced, as using an empty one would be
    // undefined.
    ASSERT_TRUE(c.inputs[1]);
    const VideoTiming& t = *c.inputs[1];
    EXPECT_EQ(t.htotal, 1650);
    EXPECT_EQ(t.vtotal, 750);
    EXPECT_EQ(t.width, 1280);
    EXPECT_EQ(t.height, 720);
    EXPECT_EQ(t.hstart, 260);
    EXPECT_EQ(t.vstart, 25);
    EXPECT_DOUBLE_EQ(t.rate, 60.0);
    EXPECT_FALSE(t.interlaced);
    EXPECT_TRUE(t.hsync_positive);
    EXPECT_FALSE(t.vsync_positive);
    // input.1 leaves out both sync widths, unlike input.2 with 44 and 5. Just a positive value is
    // required, so the chosen default may change without breaking the test.
    EXPECT_GT(t.hsync_width, 0) << "a default sync width";
    EXPECT_GT(t.vsync_width, 0);
    ASSERT_TRUE(c.inputs[2]);
    EXPECT_TRUE(c.inputs[2]->interlaced);
    EXPECT_FALSE(c.inputs[2]->hsync_positive);
    EXPECT_EQ(c.inputs[2]->hsync_width, 44);
    EXPECT_EQ(c.inputs[2]->vsync_width, 5);
    EXPECT_FALSE(c.inputs[3]);

    EXPECT_TRUE(c.genlock_circuit);
    EXPECT_EQ(c.request_us, 8);
    EXPECT_EQ(c.chip, (DeviceSetting{true, 120}));
    EXPECT_EQ(c.gpio, (DeviceSetting{false, 0}));
    EXPECT_EQ(c.i2c, (DeviceSetting{true, 7}));
    EXPECT_EQ(c.i2c_present,
              (std::map<std::pair<int, int>, bool>{{{0, 0x90}, true}, {{1, 0x9A}, false}}));
    ASSERT_EQ(c.events.size(), 2u);
    EXPECT_EQ(c.events[0].at_us, 1'000'000) << "events in time order";
    EXPECT_EQ(c.events[0].port, 3);
    EXPECT_EQ(c.events[0].signal, builtin_timing("720x576i50"));
    EXPECT_EQ(c.events[1].at_us, 4'500'000);
    EXPECT_EQ(c.events[1].port, 0);
    EXPECT_FALSE(c.events[1].signal);
}

TEST(BoardFileTest, SettingsNotInTheFileKeepTheirDefaults) {
    BoardConfig c = default_board_config();
    std::string error;
    ASSERT_TRUE(parse("device.chip = absent\n", c, error)) << error;
    EXPECT_FALSE(c.chip.present);
    EXPECT_EQ(c.inputs[0], builtin_timing("1920x1080p60"));
    EXPECT_EQ(c.inputs[1], builtin_timing("1280x720p60"));
}

// Order matters when two events share a time and a port. At 2 seconds input 0 is first switched
// off and then given a timing, so it ends with a signal; a sort that swapped the two would leave
// it without one.
TEST(BoardFileTest, EventsOfEqualTimeKeepFileOrder) {
    BoardConfig c = default_board_config();
    std::string error;
    ASSERT_TRUE(
        parse("at 2 input.0 = none\nat 1 input.1 = none\nat 2 input.0 = 1280x720p60\n", c, error))
        << error;
    ASSERT_EQ(c.events.size(), 3u);
    EXPECT_EQ(c.events[0].port, 1);
    EXPECT_FALSE(c.events[1].signal);
    EXPECT_TRUE(c.events[2].signal);
}

// A faulty line and the complete message expected for it, including the line number.
struct BadLine {
    const char* line;
    const char* error;
};

TEST(BoardFileTest, ABadLineIsNamedAndChangesNothing) {
    const BadLine cases[] = {
        {"input.4 = none", "line 2: unknown key 'input.4'"},
        {"output.0 = none", "line 2: unknown key 'output.0'"},
        {"i2c.2.90 = present", "line 2: unknown key 'i2c.2.90'"},
        {"i2c.0.190 = present", "line 2: unknown key 'i2c.0.190'"},
        {"at 3 genlock_circuit = yes", "line 2: unknown key 'genlock_circuit'"},
        {"input.0 = 1920x1080p61", "line 2: input.0: unknown timing '1920x1080p61'"},
        {"input.0 = htotal=1650 vtotal=750 width=1280 height=720 hstart=260 vstart=25 rate=60",
         "line 2: input.0: field 'scan' missing"},
        {"input.0 = vtotal=750 width=1280 height=720 hstart=260 vstart=25 rate=60 scan=p "
         "hpol=+ vpol=+",
         "line 2: input.0: field 'htotal' missing"},
        {"input.0 = htotal=1000 vtotal=750 width=1280 height=720 hstart=260 vstart=25 rate=60 "
         "scan=p hpol=+ vpol=+",
         "line 2: input.0: fields 'hstart' + 'width' exceed 'htotal'"},
        {"input.0 = htotal=1650 vtotal=750 width=1280 height=720 hstart=260 vstart=25 rate=60 "
         "scan=x hpol=+ vpol=+",
         "line 2: input.0: field 'scan' must be i or p"},
        {"input.0 = htotal=1650 vtotal=750 width=1280 height=720 hstart=260 vstart=25 rate=0 "
         "scan=p hpol=+ vpol=+",
         "line 2: input.0: field 'rate' must be above 0 and at most 1000 (Hz)"},
        // Values near the integer limit are refused, not summed.
        {"input.1 = htotal=1650 vtotal=750 width=1280 height=720 hstart=2147483647 vstart=25 "
         "rate=60 scan=p hpol=+ vpol=+",
         "line 2: input.1: field 'hstart' must be a whole number from 0 to 65535"},
        {"input.1 = htotal=1650 vtotal=750 width=2147483647 height=720 hstart=260 vstart=25 "
         "rate=60 scan=p hpol=+ vpol=+",
         "line 2: input.1: field 'width' must be a whole number from 1 to 65535"},
        {"input.1 = htotal=99999999999 vtotal=750 width=1280 height=720 hstart=260 vstart=25 "
         "rate=60 scan=p hpol=+ vpol=+",
         "line 2: input.1: field 'htotal' must be a whole number from 1 to 65535"},
        {"input.0 = htotal=1650 colour=red", "line 2: input.0: unknown field 'colour'"},
        {"at 1 input.0 = nothing", "line 2: input.0: unknown timing 'nothing'"},
        {"genlock_circuit = maybe", "line 2: bad value 'maybe' for genlock_circuit"},
        {"request_us = -1", "line 2: bad value '-1' for request_us"},
        {"request_us = 1000001", "line 2: bad value '1000001' for request_us"},
        {"request_us = 2.5", "line 2: bad value '2.5' for request_us"},
        {"device.chip = fail-after=0", "line 2: bad value 'fail-after=0' for device.chip"},
        {"device.gpio = broken", "line 2: bad value 'broken' for device.gpio"},
        {"i2c.0.90 = yes", "line 2: bad value 'yes' for i2c.0.90"},
        {"at -1 input.0 = none", "line 2: bad time '-1'"},
        {"at soon input.0 = none", "line 2: bad time 'soon'"},
        {"input.0 1920x1080p60", "line 2: expected 'key = value'"},
    };
    for (const BadLine& c : cases) {
        BoardConfig config = default_board_config();
        std::string error;
        EXPECT_FALSE(parse(std::string("device.gpio = absent\n") + c.line + "\n", config, error))
            << c.line;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(config.gpio.present) << "config unchanged after: " << c.line;
    }
}

} // namespace
} // namespace c812::sim
