/*
 * Drives set_color, set_color_matrix and set_ColorInvert against a simulated board and checks what
 * reaches the chip. Each test puts settings into the shared globals g, calls a function with a
 * channel number, then reads registers back with reg() and matrix() or compares the recorded bus
 * lines from take_trace(). Channel 0 is read back from banks 0x05, 0x07 and 0x01, channel 1 from
 * 0x10, 0x12 and 0x0C, while the gamma selects sit in bank 0x03 or 0x0E. Defaults are written
 * before the calls, so a test sets just the fields it depends on. MeasuredPhaseTest adds a chosen
 * input signal, because there the result depends on a measurement that is still running.
 */
#include "color/color_space.h"

#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A trace line holds a letter, bank, register, width in bytes and value, as in "W 10 58 2
// 00003265". Keeping the W lines drops bank selections (S) and reads (R), so a test can compare
// writes without depending on how often the bank changes.
std::vector<std::string> writes(const std::vector<std::string>& trace) {
    std::vector<std::string> lines;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                 [](const std::string& l) { return l.starts_with("W "); });
    return lines;
}

class ColorSpaceTest : public SimFixture {
  protected:
    // The work sits in prepare() so that MeasuredPhaseTest can leave SetUp empty and run the same
    // steps later, once it has configured its own board.
    void SetUp() override { prepare(); }

    void prepare() {
        open_chip();
        write_defaults();
        // Comes last so that the traffic of opening the chip and writing the defaults does not
        // show up in a test's trace.
        forget_output();
    }

    // Looks into the chip model directly and leaves no trace line: the invert test calls it before
    // take_trace() and still finds the driver's own read and write at the end.
    std::uint32_t reg(int bank, int r, int width = 1) const {
        return board->chip().stored(bank, r, width);
    }

    // The nine matrix registers of bank 0x05 in write order.
    std::array<std::uint32_t, 9> matrix(int bank = 0x05) const {
        std::array<std::uint32_t, 9> values{};
        // Registers are two bytes wide, so the addresses step by two from 0x58 to 0x68.
        for (int i = 0; i < 9; ++i)
            values[static_cast<std::size_t>(i)] = reg(bank, 0x58 + 2 * i, 2);
        return values;
    }
};

// Entries are 16-bit two's complement: 0xE927 stands for -0x16D9. The fifth and sixth are the
// cross terms, which stay zero until a hue angle is applied.
constexpr std::array<std::uint32_t, 9> kBt601 = {0x2CDD, 0x38B4, 0xE927, 0xF4FE, 0,
                                                 0,      0x2000, 0x2000, 0x2000};
constexpr std::array<std::uint32_t, 9> kBt709 = {0x3265, 0x3B61, 0xF106, 0xFA03, 0,
                                                 0,      0x2000, 0x2000, 0x2000};
// Used for presets without a row of their own, whichever standard is passed in.
constexpr std::array<std::uint32_t, 9> kDefaultRow = {0x3B96, 0x2C30, 0xF131, 0xFA14, 0,
                                                      0,      0x2000, 0x2000, 0x2000};

TEST_F(ColorSpaceTest, ChannelOneIsProgrammedInItsOwnBanksInOrder) {
    set_color(1);
    // Pins the complete order, including where the bank is selected again. A reordering in
    // set_color that leaves the same final register values still fails here.
    EXPECT_THAT(take_trace(),
                ElementsAre("S 10", "W 10 40 3 00000000", "W 10 43 1 00000081", "S 12",
                            "W 12 24 2 00000200", "W 12 22 2 00000200", "W 12 26 2 00000200",
                            "S 10", "W 10 22 2 00000000", "W 10 24 2 00000000",
                            "W 10 26 2 00000000", "W 10 1C 2 00000200", "W 10 1E 2 00000200",
                            "W 10 20 2 00000200", "S 14", "W 14 74 1 00000000", "S 12",
                            "W 12 08 1 00000000", "W 12 21 1 000000A0", "S 10",
                            "W 10 58 2 00003265", "W 10 5A 2 00003B61", "W 10 5C 2 0000F106",
                            "W 10 5E 2 0000FA03", "W 10 60 2 00000000", "W 10 62 2 00000000",
                            "W 10 64 2 00002000", "W 10 66 2 00002000", "W 10 68 2 00002000",
                            "S 03", "W 03 3E 1 00000040", "W 03 44 1 00000001"));
}

TEST_F(ColorSpaceTest, GainFormatSaturatesAboveAndWrapsBelowZero) {
    struct Case {
        int percent;
        std::uint32_t value;
    };
    // The register holds percent x 5.12 with the fraction cut off: 399 gives 2042.88, so 0x7FA.
    // From 400 up the result would need a twelfth bit and is held at 0x7FF. Negative values are
    // not clamped but masked to eleven bits: -1 gives -5, which reads as 0x800 - 5 = 0x7FB.
    const Case cases[] = {{100, 0x200}, {400, 0x7FF}, {399, 0x7FA}, {50, 0x100},   {33, 0xA8},
                          {0, 0},       {-1, 0x7FB},  {-50, 0x700}, {1000, 0x7FF}, {65535, 0x7FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        g.PM_CONTRAST_R[0] = c.percent;
        set_color(0);
        EXPECT_EQ(reg(0x05, 0x1C, 2), c.value);
    }
}

TEST_F(ColorSpaceTest, BrightnessIsWrittenAsTwelveBitTwosComplement) {
    struct Case {
        int offset;
        std::uint32_t value;
    };
    // Unlike the gain there is no saturation: the low twelve bits are kept, so 4096 comes out as
    // 0.
    const Case cases[] = {{-1, 0xFFF}, {0, 0}, {2047, 0x7FF}, {-2048, 0x800}, {4096, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        g.PM_BRIGHT_G[0] = c.offset;
        set_color(0);
        EXPECT_EQ(reg(0x05, 0x24, 2), c.value);
    }
}

TEST_F(ColorSpaceTest, EachSettingReachesItsOwnRegister) {
    // All nine values differ, so two swapped registers cannot go unnoticed. Percentages scale by
    // 5.12 (25 gives 128), while brightness offsets are written as they are. The register order
    // does not follow the setting order: Y goes to 0x24 and U to 0x22.
    g.PM_COLOR_Y[0] = 25;
    g.PM_COLOR_U[0] = 50;
    g.PM_COLOR_V[0] = 75;
    g.PM_BRIGHT_R[0] = 1;
    g.PM_BRIGHT_G[0] = 2;
    g.PM_BRIGHT_B[0] = 3;
    g.PM_CONTRAST_R[0] = 125;
    g.PM_CONTRAST_G[0] = 150;
    g.PM_CONTRAST_B[0] = 175;
    set_color(0);
    EXPECT_EQ(reg(0x07, 0x24, 2), 128u);
    EXPECT_EQ(reg(0x07, 0x22, 2), 256u);
    EXPECT_EQ(reg(0x07, 0x26, 2), 384u);
    EXPECT_EQ(reg(0x05, 0x22, 2), 1u);
    EXPECT_EQ(reg(0x05, 0x24, 2), 2u);
    EXPECT_EQ(reg(0x05, 0x26, 2), 3u);
    EXPECT_EQ(reg(0x05, 0x1C, 2), 640u);
    EXPECT_EQ(reg(0x05, 0x1E, 2), 768u);
    EXPECT_EQ(reg(0x05, 0x20, 2), 896u);
}

TEST_F(ColorSpaceTest, BackgroundAndNoSignalBlack) {
    struct Case {
        int nosig_bk, no_signal_black, sigmode;
        std::uint32_t background, control;
    };
    // Bit 0 of the control register is set when the black option is nonzero and the signal mode is
    // -1; either condition alone leaves 0x80. The background colour depends on its own setting and
    // not on the signal mode: 1 gives 0x0000FF, while 0 and 2 give black.
    const Case cases[] = {
        {1, 0, 5, 0x0000FF, 0x80},  {2, 0, 5, 0, 0x80}, {0, 1, -1, 0, 0x81},
        {1, 7, -1, 0x0000FF, 0x81}, {0, 1, 5, 0, 0x80}, {0, 0, -1, 0, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.nosig_bk << " " << c.no_signal_black << " " << c.sigmode);
        g.PM_NOSIG_BK[0] = c.nosig_bk;
        g.PM_NO_SIGNAL_BLACK[0] = c.no_signal_black;
        g.PM_SIGMODE[0] = c.sigmode;
        set_color(0);
        EXPECT_EQ(reg(0x05, 0x40, 3), c.background);
        EXPECT_EQ(reg(0x05, 0x43), c.control);
    }
}

TEST_F(ColorSpaceTest, InputFormatAndItsChromaPhase) {
    struct Case {
        int iformat, selected_input;
        std::uint32_t format, phase_register;
    };
    // Bit 0 of the phase register is the chroma phase and bit 7 is set for format 0 alone. For
    // formats 0 and 2 the phase follows the selected input, for instance 0 for input 1 and 1 for
    // input 2. Format 1 gives phase 1 here without looking at the input. Unknown formats such as 5
    // and -1 are handled like 2.
    const Case cases[] = {
        {0, 0, 0, 0xA0}, {0, 2, 0, 0xA1}, {0, 3, 0, 0xA1}, {1, 0, 1, 0x21},
        {2, 1, 2, 0x20}, {2, 2, 2, 0x21}, {5, 0, 2, 0x20}, {-1, 0, 2, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iformat << " " << c.selected_input);
        g.PM_IFORMAT[0] = c.iformat;
        g.PM_SEL_INPUT_MAIN = c.selected_input;
        set_color(0);
        EXPECT_EQ(reg(0x07, 0x08), c.format);
        EXPECT_EQ(reg(0x07, 0x21), c.phase_register);
    }
}

TEST_F(ColorSpaceTest, ChannelOnePhaseFollowsTheSubInput) {
    // The two inputs would give different phases: using the main input by mistake would write 0xA0
    // instead of 0xA1.
    g.PM_SEL_INPUT_MAIN = 0;
    g.PM_SEL_INPUT_SUB = 2;
    set_color(1);
    EXPECT_EQ(reg(0x12, 0x21), 0xA1u);
}

TEST_F(ColorSpaceTest, StandardFollowsFormatAndWidth) {
    struct Case {
        int iformat, width;
        // A reference is enough because it binds to the namespace-level constants, which outlive
        // the case table.
        const std::array<std::uint32_t, 9>& row;
    };
    // Format 0 takes the BT.709 row even at a width of 720. The other formats tested decide by
    // active width, with 1024 still counted as BT.601 and 1025 as BT.709.
    const Case cases[] = {{1, 1280, kBt709}, {1, 720, kBt601},  {0, 720, kBt709},
                          {1, 1024, kBt601}, {1, 1025, kBt709}, {2, 720, kBt601}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iformat << " " << c.width);
        g.PM_IFORMAT[0] = c.iformat;
        g.PI_ACT_HW[0] = c.width;
        set_color(0);
        EXPECT_EQ(matrix(), c.row);
    }
}

TEST_F(ColorSpaceTest, MatrixRowsPresetsAndHue) {
    struct Case {
        int standard, variant, preset, hue;
        std::array<std::uint32_t, 9> values;
    };
    // Presets 0 and 5 use the row of the standard, and presets without an entry (3, 99) fall back
    // to the default row. With a hue angle, each pair of chroma terms is rotated. At 90 degrees
    // 0x2CDD moves from the first register to the fifth with its sign reversed. The value there is
    // 0xD324, one above the exact negation 0xD323, which fits adding one half and cutting toward
    // zero: -11485 + 0.5 = -11484.5 becomes -11484.
    const Case cases[] = {
        {0, 0, 0, 0, kBt601},
        {1, 0, 0, 0, kBt709},
        {0, 0, 5, 0, kBt601},
        {1, 0, 5, 0, kBt709},
        {0, 0, 3, 0, kDefaultRow},
        {1, 0, 3, 0, kDefaultRow},
        {0, 0, 99, 0, kDefaultRow},
        {0, 0, 1, 0, {0x25F1, 0x4C32, 0xE8E6, 0xF4DF, 0, 0, 0x1B10, 0x2B00, 0x205C}},
        {1, 0, 4, 0, {0x3B96, 0x2C30, 0xF131, 0xFA14, 0, 0, 0x25D6, 0x17D0, 0x1FA5}},
        // The variant moves the key by four: preset 0 becomes preset 4.
        {1, 1, 0, 0, {0x3B96, 0x2C30, 0xF131, 0xFA14, 0, 0, 0x25D6, 0x17D0, 0x1FA5}},
        // A quarter turn moves the chroma terms to the cross registers.
        {0, 0, 0, 90, {0, 0, 0xF4FE, 0x16DA, 0xD324, 0x38B4, 0x2000, 0x2000, 0x2000}},
        {0, 0, 0, -30, {0x26DA, 0x311B, 0xF1B8, 0xEB0B, 0x166F, 0xE3A7, 0x2000, 0x2000, 0x2000}},
        {1, 0, 0, 45, {0x23A2, 0x29FD, 0xF12D, 0x065B, 0xDC5F, 0x29FD, 0x2000, 0x2000, 0x2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.standard << " " << c.variant << " " << c.preset << " " << c.hue);
        set_color_matrix(0, c.standard, c.variant, c.preset, c.hue);
        EXPECT_EQ(matrix(), c.values);
    }
}

TEST_F(ColorSpaceTest, PresetAndHueComeFromTheChannel) {
    // Format 1 at width 720 selects BT.601, and preset 1 then has its own row. Channel 0 carries a
    // hue of 90 on purpose: reading the angle from the wrong channel would fill the cross
    // registers, which must stay zero.
    g.PM_IFORMAT[1] = 1;
    g.PI_ACT_HW[1] = 720;
    g.PM_CTEMP[1] = 1;
    g.PM_HUE[1] = 0;
    g.PM_HUE[0] = 90;
    set_color(1);
    EXPECT_EQ(matrix(0x10), (std::array<std::uint32_t, 9>{0x25F1, 0x4C32, 0xE8E6, 0xF4DF, 0, 0,
                                                          0x1B10, 0x2B00, 0x205C}));
}

TEST_F(ColorSpaceTest, GammaSelection) {
    struct Case {
        int channel, gamma, display_mode;
        std::vector<std::string> lines;
    };
    // A gamma setting n selects curve n - 1, and 0 writes 0x40, meaning no curve. Each channel
    // also writes 0x40 to the select it does not use. Channel 0 stays in bank 0x03 in every mode
    // tested, while channel 1 moves to bank 0x0E from display mode 4 on and then uses a different
    // register pair.
    const Case cases[] = {
        {0, 0, 0, {"W 03 3D 1 00000040", "W 03 43 1 00000040"}},
        {0, 3, 0, {"W 03 3D 1 00000002", "W 03 43 1 00000040"}},
        {0, 9, 5, {"W 03 3D 1 00000008", "W 03 43 1 00000040"}},
        {1, 3, 3, {"W 03 3E 1 00000040", "W 03 44 1 00000002"}},
        {1, 0, 0, {"W 03 3E 1 00000040", "W 03 44 1 00000040"}},
        {1, 3, 4, {"W 0E 3D 1 00000040", "W 0E 43 1 00000002"}},
        {1, 7, 5, {"W 0E 3D 1 00000040", "W 0E 43 1 00000006"}},
        // A negative mode compares as a large unsigned one.
        {1, 3, -1, {"W 0E 3D 1 00000040", "W 0E 43 1 00000002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.gamma << " " << c.display_mode);
        g.PM_GAMMA[c.channel] = c.gamma;
        g.PM_DISPLAY_MODE = c.display_mode;
        set_color(c.channel);
        auto lines = writes(take_trace());
        // Guards the iterator arithmetic below. The gamma selects are the last two writes of
        // set_color, so looking at the tail is sufficient.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_THAT(std::vector(lines.end() - 2, lines.end()), ElementsAreArray(c.lines));
    }
}

TEST_F(ColorSpaceTest, StrayChannelProgramsTheFirstChannelOnly) {
    // The two contrasts give clearly different registers, 0x100 for 50 percent and 0x7FF for 400,
    // which shows whose settings were used for a channel number outside 0 and 1.
    g.PM_CONTRAST_R[0] = 50;
    g.PM_CONTRAST_R[1] = 400;
    g.PM_COLOR_INVERT[0] = 1;
    for (int channel : {2, -1}) {
        SCOPED_TRACE(channel);
        set_color(channel);
        set_ColorInvert(channel);
        EXPECT_EQ(reg(0x05, 0x1C, 2), 0x100u);
        EXPECT_EQ(reg(0x01, 0x20), 0x80u);
        // A correct first channel is not sufficient: the stray number must not spill into the
        // second channel's banks either.
        for (const std::string& line : writes(take_trace()))
            EXPECT_FALSE(line.starts_with("W 10") || line.starts_with("W 12") ||
                         line.starts_with("W 0C"))
                << line;
    }
}

TEST_F(ColorSpaceTest, ColorInvertChangesOnlyBitSeven) {
    struct Case {
        int channel, invert;
        std::uint32_t before, after;
    };
    // Any nonzero setting sets the bit, 5 as well as 1, and zero clears it. The other seven bits
    // must survive: 0x12 becomes 0x92, and 0xFF becomes 0x7F.
    const Case cases[] = {{0, 1, 0x12, 0x92},
                          {0, 0, 0xFF, 0x7F},
                          {0, 0, 0x12, 0x12},
                          {1, 5, 0x00, 0x80},
                          {1, 0, 0x80, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.invert << " " << c.before);
        int bank = c.channel == 1 ? 0x0C : 0x01;
        // Preloads the register through the chip model, so the driver has to read the present
        // value to keep the other bits.
        board->chip().write(bank, 0x20, 1, c.before);
        g.PM_COLOR_INVERT[c.channel] = c.invert;
        set_ColorInvert(c.channel);
        EXPECT_EQ(reg(bank, 0x20), c.after);
        auto trace = take_trace();
        ASSERT_GE(trace.size(), 2u);
        char read[32], write[32];
        std::snprintf(read, sizeof read, "R %02X 20 1 %08X", bank, c.before);
        std::snprintf(write, sizeof write, "W %02X 20 1 %08X", bank, c.after);
        // The tail alone is compared because a bank selection may come before the read and write.
        EXPECT_THAT(std::vector(trace.end() - 2, trace.end()), ElementsAre(read, write));
    }
}

// 4:2:2 modes whose chroma phase is taken from the measured first pixel.
class MeasuredPhaseTest : public ColorSpaceTest {
  protected:
    // Deliberately skips the base setup: each test has to choose its input signal before the chip
    // is opened.
    void SetUp() override {}

    void board_with_first_pixel(int port, int hstart) {
        sim::BoardConfig config = sim::default_board_config();
        config.inputs[static_cast<std::size_t>(port)]->hstart = hstart;
        // The order matters: prepare() opens the chip on the board that reset() has just
        // configured, and start_measurement() must follow both.
        reset(config);
        prepare();
    }

    // The active-area measurement as input identification starts it.
    void start_measurement(int channel) {
        board->chip().write(channel == 1 ? 0x13 : 0x08, 0x62, 1, 0xA1);
    }
};

TEST_F(MeasuredPhaseTest, EvenFirstPixelGivesPhaseOne) {
    struct Case {
        int channel, hstart, sigmode;
        std::uint32_t phase_register;
    };
    // The board reports the first pixel 12 before the sync-relative start.
    const Case cases[] = {{0, 192, 36, 0x21}, {0, 193, 36, 0x20}, {0, 193, 37, 0x20},
                          {0, 193, 71, 0x20}, {0, 193, 72, 0x20}, {0, 193, 35, 0x21},
                          {0, 193, 38, 0x21}, {1, 261, 72, 0x20}, {1, 260, 72, 0x21}};
    // The phase is 1 for an even first pixel and 0 for an odd one: hstart 192 gives pixel 180 and
    // 0x21, 193 gives 181 and 0x20. Signal modes 36, 37, 71 and 72 use the measurement. The
    // neighbours 35 and 38 ignore it and keep phase 1, although the pixel is odd.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.hstart << " " << c.sigmode);
        board_with_first_pixel(c.channel, c.hstart);
        start_measurement(c.channel);
        g.PM_IFORMAT[c.channel] = 1;
        g.PM_SIGMODE[c.channel] = c.sigmode;
        set_color(c.channel);
        EXPECT_EQ(reg(c.channel == 1 ? 0x12 : 0x07, 0x21), c.phase_register);
    }
}

TEST_F(MeasuredPhaseTest, WaitsForTheMeasurementBeforeReadingTheStart) {
    board_with_first_pixel(1, 261);
    start_measurement(1);
    g.PM_IFORMAT[1] = 1;
    g.PM_SIGMODE[1] = 36;
    set_color(1);
    auto trace = take_trace();
    // Bank 0x1A holds the measurement results, so this filter isolates the polling from the rest
    // of set_color. Reading the start before the state turns to 2 would break the expected order.
    std::vector<std::string> lines;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                 [](const std::string& l) { return l.starts_with("R 1A"); });
    // Two reads still measuring, then done, then the first pixel (261 - 12).
    EXPECT_THAT(lines, ElementsAre("R 1A 2D 1 00000001", "R 1A 2D 1 00000001", "R 1A 2D 1 00000002",
                                   "R 1A 30 2 000000F9"));
}

TEST_F(MeasuredPhaseTest, AMeasurementThatNeverEndsIsGivenUpWithPhaseOne) {
    sim::BoardConfig config = sim::default_board_config();
    // Without an input the state register stays at 1, so the polling can end by its limit alone.
    config.inputs[0].reset();
    reset(config);
    prepare();
    start_measurement(0);
    g.PM_IFORMAT[0] = 1;
    g.PM_SIGMODE[0] = 36;
    std::int64_t before = clock.now_us();
    set_color(0);
    EXPECT_EQ(reg(0x07, 0x21), 0x21u);
    auto trace = take_trace();
    auto state_reads = std::count(trace.begin(), trace.end(), "R 1A 21 1 00000001");
    // The limit is 1000 polls, and the bound of 200000 microseconds below leaves at most 200 for
    // each on average. A longer pause per poll would make a missing signal stall the caller.
    EXPECT_EQ(state_reads, 1000);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.starts_with("R 1A 24"); }),
              0);
    EXPECT_LE(clock.now_us() - before, 200000);
    // The rest of the channel is still programmed.
    EXPECT_EQ(reg(0x03, 0x3D), 1u);
}

} // namespace
} // namespace c812::test
