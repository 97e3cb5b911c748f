/*
 * Tests the programming of three clock synthesizers through serial lines driven from chip GPIO
 * pins. Results are judged from two sides: decode rebuilds the bytes from the recorded pin
 * changes, and the simulated synthesizer reports the word, dividers and frequency it took over.
 * The fixture runs InitICS307M first and discards its traffic, so the records hold the transfer
 * alone. Frequencies outside the range and unknown indices are checked for leaving the lines
 * untouched.
 */
#include "devices/clock_synthesizer.h"

#include "board_devices.h"
#include "devices/gpio.h"

#include "support/case_name.h"
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Lines {
    int clock, data, strobe;
};

// Synthesizers 0 and 1 share clock pin 23 and data pin 24, so their strobes, 25 and 26, alone
// decide which of them takes a word. Synthesizer 2 has three pins of its own.
constexpr Lines kLines[3] = {{23, 24, 25}, {23, 24, 26}, {27, 28, 29}};

// What a synthesizer on lines would take from the recorded pin changes:
// the data level at each rising clock edge inside the strobe's low pulse.
struct Frame {
    std::vector<std::uint8_t> bytes;
    // Rising clock edges outside the strobe's low pulse. A clean transfer has none.
    int edges_outside = 0;
};

// Only changes are recorded, so the caller must pass the level the data line had before the first
// one. With a wrong level, the bits sent before the line first changes would be read inverted.
Frame decode(const std::vector<PinChange>& changes, Lines lines, bool data_level) {
    Frame frame;
    // Once closed is set, a later fall of the strobe opens no new frame. This matters because a
    // transfer ends with the strobe low again.
    bool framing = false, closed = false;
    int bits = 0, byte = 0;
    for (const PinChange& c : changes) {
        if (c.pin == lines.data) {
            data_level = c.level;
        } else if (c.pin == lines.strobe) {
            if (!c.level && !closed) {
                framing = true;
            } else if (c.level && framing) {
                framing = false;
                closed = true;
            }
        } else if (c.pin == lines.clock && c.level) {
            if (!framing) {
                ++frame.edges_outside;
                continue;
            }
            // Bits arrive highest first. The variable is not cleared between bytes, so the mask
            // picks the latest eight bits: after sixteen bits it holds 0x333E, and 0x3E is stored.
            byte = (byte << 1) | (data_level ? 1 : 0);
            if (++bits % 8 == 0)
                frame.bytes.push_back(static_cast<std::uint8_t>(byte & 0xFF));
        }
    }
    return frame;
}

double produced(int reference_divider, int multiplier) {
    // The double constant keeps the product from overflowing an int. For 35 and 132 it gives
    // 28636360 * 132 / 35 / 4, about 26999997 Hz, for a target of 27 MHz.
    return 28636360.0 * multiplier / reference_divider / 4;
}

class ClockSynthesizerTest : public BoardDevicesTest {
  protected:
    void SetUp() override {
        BoardDevicesTest::SetUp();
        InitICS307M();
        // Init has driven the lines high. The levels stay while their record is dropped, which is
        // why decode is later told that the data line starts high.
        pins.changes.clear();
        forget_output();
    }
};

TEST_F(BoardDevicesTest, InitDrivesTheSerialLinesHighInOrder) {
    InitICS307M();
    EXPECT_THAT(pins.changes,
                ElementsAre(PinChange{24, true}, PinChange{23, true}, PinChange{25, true},
                            PinChange{26, true}, PinChange{28, true}, PinChange{27, true},
                            PinChange{29, true}));
    for (int pin = 22; pin <= 29; ++pin)
        EXPECT_TRUE(is_output(pin)) << pin;
    // Pin 22 is made an output but stays low, so it does not appear among the changes above.
    EXPECT_FALSE(level(22));
}

struct ProgramCase {
    int index;
    int frequency;
    std::vector<std::uint8_t> bytes;
    int reference_divider, multiplier;
};

class SetClockTest : public ClockSynthesizerTest,
                     public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(SetClockTest, SendsTheWordFramedByTheStrobe) {
    const ProgramCase& c = GetParam();
    Lines lines = kLines[c.index];
    SetClockICS307M(c.index, c.frequency);

    Frame frame = decode(pins.changes, lines, true);
    EXPECT_EQ(frame.bytes, c.bytes);
    EXPECT_EQ(frame.edges_outside, 0);
    // From its high level after init, the strobe falls to open the frame, rises to close it and is
    // left low at the end.
    EXPECT_THAT(pins.of(lines.strobe), ElementsAre(false, true, false));
    for (const Lines& other : kLines) {
        // Other synthesizers may share the clock and data lines, so silence is demanded of their
        // strobes alone.
        if (other.strobe != lines.strobe) {
            EXPECT_THAT(pins.of(other.strobe), IsEmpty());
        }
    }
    EXPECT_FALSE(level(lines.clock));
    EXPECT_FALSE(level(lines.data));

    // The first transfer after set-up loads exactly the word sent.
    const sim::ClockSynthesizer& synthesizer = board->synthesizer(c.index);
    ASSERT_TRUE(synthesizer.programmed());
    // The first byte sent is the highest of the 24-bit word: 0x33, 0x3E, 0x21 make 0x333E21.
    EXPECT_EQ(synthesizer.word(),
              static_cast<std::uint32_t>(c.bytes[0] << 16 | c.bytes[1] << 8 | c.bytes[2]));
    EXPECT_EQ(synthesizer.reference_divider(), c.reference_divider);
    EXPECT_EQ(synthesizer.multiplier(), c.multiplier);
    EXPECT_NEAR(synthesizer.frequency_hz(), produced(c.reference_divider, c.multiplier), 1.0);
    for (int other = 0; other < 3; ++other) {
        if (other != c.index) {
            EXPECT_FALSE(board->synthesizer(other).programmed()) << other;
        }
    }
    EXPECT_THAT(console.out, IsEmpty());
}

// The 48 MHz row comes out near its target, not exactly on it: 28636360 * 409 / 61 / 4 is about
// 48001112 Hz.
INSTANTIATE_TEST_SUITE_P(StartUpClocks, SetClockTest,
                         ::testing::Values(ProgramCase{0, 27000000, {0x33, 0x3E, 0x21}, 35, 132},
                                           ProgramCase{1, 27000000, {0x33, 0x3E, 0x21}, 35, 132},
                                           ProgramCase{2, 48000000, {0x33, 0xC8, 0xBB}, 61, 409}),
                         [](const auto& info) {
                             return "Synthesizer" + name_number(info.param.index) + "At" +
                                    name_number(info.param.frequency) + "Hz";
                         });

TEST_F(ClockSynthesizerTest, SharedLinesLeaveTheOtherSynthesizerAlone) {
    SetClockICS307M(0, 27000000);
    SetClockICS307M(1, 27000000);
    SetClockICS307M(2, 48000000);
    // Synthesizer 0 is programmed a second time after the others, over the lines it shares with 1.
    // Numbers 1 and 2 must keep their earlier frequencies.
    SetClockICS307M(0, 37125000);
    EXPECT_NEAR(board->synthesizer(0).frequency_hz(), 37125000, 1000000);
    EXPECT_NEAR(board->synthesizer(1).frequency_hz(), produced(35, 132), 1.0);
    EXPECT_NEAR(board->synthesizer(2).frequency_hz(), produced(61, 409), 1.0);
}

TEST_F(ClockSynthesizerTest, EachByteEndsWithTheDataLineLow) {
    // 0xFF and 0x01 end in a 1 bit, so the line has to be pulled low after the last bit. 0x80
    // covers a byte that ends in 0.
    for (int byte : {0xFF, 0x01, 0x80}) {
        SCOPED_TRACE(byte);
        SendByteICS307M(0, static_cast<std::uint8_t>(byte));
        std::vector<std::string> trace = take_trace();
        // The next check indexes the second line from the end, which needs at least two lines.
        ASSERT_GE(trace.size(), 2u);
        // Pin 24 is bit 0 of output register 0x1A.
        EXPECT_THAT(trace[trace.size() - 2], ::testing::StartsWith("R 17 1A 1 "));
        EXPECT_THAT(trace.back(), ::testing::StartsWith("W 17 1A 1 "));
        // The other bits of the register belong to other pins, so bit 0 alone is looked at.
        EXPECT_EQ(std::stoul(trace.back().substr(11), nullptr, 16) & 1, 0u);
        EXPECT_FALSE(level(24));
    }
}

struct UnsetCase {
    int index;
    int frequency;
};

class NoValueTest : public ClockSynthesizerTest, public ::testing::WithParamInterface<UnsetCase> {};

TEST_P(NoValueTest, ReportsAndKeepsThePreviousClock) {
    const UnsetCase& c = GetParam();
    // A valid clock is programmed first, so that there is a word which the refused call could have
    // disturbed.
    SetClockICS307M(c.index, 27000000);
    std::uint32_t before = board->synthesizer(c.index).word();
    pins.changes.clear();
    forget_output();

    SetClockICS307M(c.index, c.frequency);
    EXPECT_EQ(console.out, "No Value Set To ICS307M\r\n");
    EXPECT_THAT(take_trace(), IsEmpty());
    EXPECT_THAT(pins.changes, IsEmpty());
    EXPECT_EQ(board->synthesizer(c.index).word(), before);
}

// Values just outside both ends, with zero, a negative number and the largest int. The sweep below
// shows that 13300000 and 100000000 are still accepted, so the limits lie close to 13216000 and
// 100228000.
INSTANTIATE_TEST_SUITE_P(OutOfRange, NoValueTest,
                         ::testing::Values(UnsetCase{1, 0}, UnsetCase{0, 13216000},
                                           UnsetCase{2, 100228000}, UnsetCase{0, -27000000},
                                           UnsetCase{0, 2147483647}),
                         [](const auto& info) {
                             return "Synthesizer" + name_number(info.param.index) + "At" +
                                    name_number(info.param.frequency) + "Hz";
                         });

TEST_F(ClockSynthesizerTest, OtherIndicesDriveNothingAndReportNothing) {
    for (int index : {3, -1}) {
        SetClockICS307M(index, 27000000);
        // Frequency 0 is reported for a valid index, but here the message must be absent too.
        SetClockICS307M(index, 0);
        ProgramICS307M(index, 0x333E2100);
    }
    EXPECT_THAT(console.out, IsEmpty());
    EXPECT_THAT(take_trace(), IsEmpty());
}

TEST_F(ClockSynthesizerTest, JustAboveTheVcoFloorStillPrograms) {
    // With the output divided by 4 as in produced(), 13.7 MHz asks for 54.8 MHz, a little under
    // the 55 MHz floor. The result may therefore lie slightly above the target, which the
    // tolerance allows.
    SetClockICS307M(0, 13700000);
    EXPECT_THAT(console.out, IsEmpty());
    const sim::ClockSynthesizer& synthesizer = board->synthesizer(0);
    ASSERT_TRUE(synthesizer.programmed());
    EXPECT_GE(synthesizer.vco_hz(), 55000000.0);
    EXPECT_NEAR(synthesizer.frequency_hz(), 13700000, 1000000);
}

// Every target of the useful range, measured at the synthesizer's output.
TEST_F(ClockSynthesizerTest, SweepProgramsEveryTargetWithinOneMegahertz) {
    std::vector<double> errors;
    // 868 targets, 100 kHz apart, both ends included.
    for (int target = 13300000; target <= 100000000; target += 100000) {
        SetClockICS307M(0, target);
        // Stops at the first refused target, because the synthesizer would still run at the
        // previous frequency and the measured error would mean nothing.
        ASSERT_THAT(console.out, IsEmpty()) << target;
        double error = std::abs(board->synthesizer(0).frequency_hz() - target);
        EXPECT_LT(error, 1000000.0) << target;
        errors.push_back(error);
        // The records are emptied on each pass, so they do not pile up over the sweep.
        forget_output();
        board->clear_requests();
        pins.changes.clear();
    }
    // Sorting puts the worst error last and the median in the middle for the properties recorded
    // below.
    std::sort(errors.begin(), errors.end());
    RecordProperty("targets", static_cast<int>(errors.size()));
    RecordProperty("worst_error_hz", static_cast<int>(errors.back()));
    RecordProperty("median_error_hz", static_cast<int>(errors[errors.size() / 2]));
}

} // namespace
} // namespace c812::test
