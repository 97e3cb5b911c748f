#include "sim/colour_stage.h"

#include "sim/chip_model.h"
#include "sim/sim_clock.h"
#include "support/neutral_colour.h"

#include <gtest/gtest.h>

#include <vector>

namespace c812::sim {
namespace {

class ColourStageTest : public ::testing::Test {
  protected:
    ColourStageTest() { test::program_neutral_colour(chip, 0); }

    Pixel shown(const Pixel& p) { return line({p})[0]; }
    std::vector<Pixel> line(const std::vector<Pixel>& in) {
        const ColourStage stage(chip.registers(), table, 0, chip.gamma_tables(), {});
        std::vector<Pixel> out(in.size());
        stage.line(in, out);
        return out;
    }
    // Chroma table entry of grid point (row, column) moved by (dx, dy).
    void move_entry(int row, int column, int dx, int dy, int value = 1024) {
        table[static_cast<std::size_t>(row * 64 + column)] =
            static_cast<std::uint32_t>(16 * column + dx) |
            static_cast<std::uint32_t>(16 * row + dy) << 10 |
            static_cast<std::uint32_t>(value) << 20;
    }
    // The front end takes the bytes as YCbCr 4:4:4: red Cr, green Y, blue Cb.
    void take_ycbcr() { chip.write(0x07, 0x21, 1, 0x20); }

    ManualClock clock;
    ChipModel chip{clock};
    ChromaTable::Table table = [] {
        ChromaTable::Table t{};
        for (int i = 0; i < ChromaTable::kEntries; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(16 * (i % 64)) |
                                             static_cast<std::uint32_t>(16 * (i / 64)) << 10 |
                                             1024u << 20;
        return t;
    }();
};

TEST_F(ColourStageTest, NeutralRegistersGiveEveryColourBackExactly) {
    chip.write(0x05, 0x4B, 1, 5); // the identity table in use, value field too
    std::vector<Pixel> in;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 3)
                in.push_back({static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(r)});
    EXPECT_EQ(line(in), in);
}

TEST_F(ColourStageTest, GainsContrastBrightnessAndInversionInTheirRegisterFormats) {
    struct Case {
        const char* name;
        int bank, reg, width;
        std::uint32_t value;
        Pixel in, out;
    };
    const Case cases[] = {
        {"Y gain 256 halves luma", 0x07, 0x24, 2, 256, {255, 255, 255}, {128, 128, 128}},
        {"contrast R 1024 doubles red", 0x05, 0x1C, 2, 1024, {10, 20, 100}, {10, 20, 200}},
        {"contrast saturates at the top", 0x05, 0x1C, 2, 2047, {10, 20, 100}, {10, 20, 255}},
        {"an 11-bit gain ignores bit 11", 0x05, 0x1C, 2, 0x800 | 512, {10, 20, 100}, {10, 20, 100}},
        {"brightness G +2047 in 12-bit levels", 0x05, 0x24, 2, 2047, {0, 0, 0}, {0, 127, 0}},
        {"brightness G -2048 saturates at 0", 0x05, 0x24, 2, 0x800, {100, 100, 100}, {100, 0, 100}},
        {"brightness wraps in 12 bits", 0x05, 0x24, 2, 0x1000 + 16, {0, 0, 0}, {0, 1, 0}},
        {"inversion", 0x01, 0x20, 1, 0x80, {30, 20, 10}, {225, 235, 245}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::program_neutral_colour(chip, 0);
        chip.write(0x01, 0x20, 1, 0);
        chip.write(c.bank, c.reg, c.width, c.value);
        EXPECT_EQ(shown(c.in), c.out);
    }
    // U and V gains 0: pure blue turns to the grey of its luma.
    test::program_neutral_colour(chip, 0);
    chip.write(0x01, 0x20, 1, 0);
    chip.write(0x07, 0x22, 2, 0);
    chip.write(0x07, 0x26, 2, 0);
    const Pixel grey = shown({200, 0, 0});
    EXPECT_EQ(grey.red, grey.green);
    EXPECT_EQ(grey.green, grey.blue);
    EXPECT_EQ(grey.red, 14); // 0.0722 x 200
}

// With the front end taking the bytes as YCbCr, the lookup's result shows
// as the colour whose chroma it gives.
TEST_F(ColourStageTest, TheChromaTableIsInterpolatedBetweenItsEntries) {
    take_ycbcr();
    chip.write(0x05, 0x4B, 1, 7);       // in use, chroma only
    const Pixel at_point{160, 90, 128}; // Cb 640 = column 40, Cr 512 = row 32
    const Pixel half_way{162, 90, 128}; // Cb 648: half way to column 41
    const Pixel unmoved = shown(at_point);
    const Pixel after_point = shown({176, 90, 128});
    const Pixel after_half = shown({170, 90, 128});
    move_entry(32, 40, 64, 0);
    EXPECT_EQ(shown(at_point), after_point);
    EXPECT_EQ(shown(half_way), after_half);
    // Unused while bit 0 of the control is clear.
    chip.write(0x05, 0x4B, 1, 6);
    EXPECT_EQ(shown(at_point), unmoved);
}

TEST_F(ColourStageTest, TheValueFieldScalesTheColourUnlessTheTableIsChromaOnly) {
    take_ycbcr();
    for (int row = 30; row < 35; ++row)
        for (int column = 38; column < 43; ++column)
            move_entry(row, column, 0, 0, 512);
    const Pixel p{160, 200, 128}; // at the grid point of row 32, column 40
    const Pixel unchanged = shown(p);
    chip.write(0x05, 0x4B, 1, 7);
    EXPECT_EQ(shown(p), unchanged);
    chip.write(0x05, 0x4B, 1, 5);
    const Pixel half = shown(p);
    chip.write(0x05, 0x4B, 1, 0);
    for (int reg : {0x22, 0x24, 0x26})
        chip.write(0x07, reg, 2, 256);
    EXPECT_EQ(half, shown(p)) << "as luma and chroma gains of a half";
}

TEST_F(ColourStageTest, FourTwoTwoTakesChromaFromEachPairOfPixels) {
    take_ycbcr();
    chip.write(0x07, 0x08, 1, 1);
    const std::vector<Pixel> pair = {{100, 80, 7}, {140, 90, 9}};
    // Cb on the first pixel of a pair while bit 0 is set, on the second while clear.
    for (std::uint32_t control : {0x21u, 0x20u}) {
        chip.write(0x07, 0x21, 1, control);
        const bool cb_first = control & 1;
        const std::uint8_t cb = cb_first ? 100 : 140, cr = cb_first ? 140 : 100;
        const std::vector<Pixel> out = line(pair);
        chip.write(0x07, 0x08, 1, 2);
        EXPECT_EQ(out, line({{cb, 80, cr}, {cb, 90, cr}})) << control;
        chip.write(0x07, 0x08, 1, 1);
    }
}

// Gamma table 1 of block 0 with curve 2 doubling every level, loaded
// through the table's ports.
TEST_F(ColourStageTest, TheSelectedGammaCurveOfTheChannelsOutputBlock) {
    chip.write(0x03, 0x3B, 2, 0x3C00);
    chip.write(0x03, 0x3F, 1, 0);
    chip.write(0x03, 0x3F, 1, 1); // entry 256: curve 2
    for (int i = 0; i < 128; ++i) {
        const int v = std::min(64 * i, 4095);
        chip.write(0x03, 0x40, 1, static_cast<std::uint32_t>(v & 0xFF));
        chip.write(0x03, 0x40, 1, static_cast<std::uint32_t>(v >> 8));
    }
    const Pixel p{10, 64, 200};
    chip.write(0x03, 0x3D, 1, 2);
    EXPECT_EQ(shown(p), p) << "not in use while loading";
    chip.write(0x03, 0x3B, 2, 0x0301);
    EXPECT_EQ(shown(p), (Pixel{20, 128, 255}));
    chip.write(0x03, 0x3D, 1, 0x40);
    EXPECT_EQ(shown(p), p) << "no curve";
    // Channel 1 sharing output 1 takes the second selects.
    chip.write(0x03, 0x3D, 1, 2);
    chip.write(0x03, 0x3E, 1, 0x40);
    test::program_neutral_colour(chip, 1);
    const ColourStage second(chip.registers(), table, 1, chip.gamma_tables(), {0, 1});
    std::vector<Pixel> out(1);
    second.line(std::vector<Pixel>{p}, out);
    EXPECT_EQ(out[0], p);
    chip.write(0x03, 0x3E, 1, 2);
    const ColourStage selected(chip.registers(), table, 1, chip.gamma_tables(), {0, 1});
    selected.line(std::vector<Pixel>{p}, out);
    EXPECT_EQ(out[0], (Pixel{20, 128, 255}));
}

TEST_F(ColourStageTest, TheHistogramsTapIsBeforeGammaAndInversion) {
    chip.write(0x01, 0x20, 1, 0x80);
    chip.write(0x05, 0x1E, 2, 256);
    const ColourStage tap(chip.registers(), table, 0);
    std::vector<Pixel> out(1);
    tap.line(std::vector<Pixel>{{40, 40, 40}}, out);
    EXPECT_EQ(out[0], (Pixel{40, 20, 40}));
}

} // namespace
} // namespace c812::sim
