/*
 * Checks the picture shown on a simulated input, pixel by pixel: bars whose brightness tells the
 * port and whose low bits carry the position, a grey ramp below them, and a label box over the
 * bars. The tests take a VideoTiming from builtin_timing, in one case with its size altered, and
 * read pixels either through test_pixel or through a TestPicture built for that timing and port.
 * Label and ramp positions come from the picture's own layout(), so most checks follow it, while a
 * few fixed numbers pin it down.
 */
#include "sim/test_picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace c812::sim {
namespace {

// The label is dark on light: a lit font pixel reads 0x10 and an unlit one, like the box around
// it, 0xEB.
constexpr std::uint8_t kText = 0x10;
constexpr std::uint8_t kBox = 0xEB;

Pixel grey(int v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
            static_cast<std::uint8_t>(v)};
}

// Font pixel (column, row) of letter n of the label, at its top left.
Pixel font_pixel(const TestPicture& picture, int n, int column, int row) {
    const TestPictureLayout& l = picture.layout();
    // Letter and column are added in font pixels before scaling. With an advance of 6 and a scale
    // of 6, letter 5 starts 5 * 6 * 6 = 180 pixels right of text_x.
    return picture.at(l.text_x + (n * TestPicture::kAdvance + column) * l.scale,
                      l.text_y + row * l.scale);
}

TEST(TestPicture, BarsCarryThePortsLevelAndThePosition) {
    struct Case {
        const char* timing;
        int port;
        int level;
    };
    // Each port is 0x20 darker than the one before. All four levels are multiples of 0x20, which
    // leaves the low five bits free for a coordinate.
    for (const Case& c : {Case{"1920x1080p60", 0, 0xC0}, Case{"1280x720p60", 1, 0xA0},
                          Case{"720x480i59.94", 2, 0x80}, Case{"640x480p60", 3, 0x60}}) {
        SCOPED_TRACE(c.timing);
        const VideoTiming t = *builtin_timing(c.timing);
        // The Pixel values below run blue, green, red: at (5, 7) blue is the bare level, green
        // adds y = 7 and red adds x = 5.
        const auto level = static_cast<std::uint8_t>(c.level);
        // White first, yellow second, black last; x and y in red's and green's low bits.
        EXPECT_EQ(test_pixel(t, c.port, 5, 7),
                  (Pixel{level, std::uint8_t(level | 7), std::uint8_t(level | 5)}));
        EXPECT_EQ(test_pixel(t, c.port, t.width / 8 + 1, 2).blue, 0);
        // In the black bar only the position bits remain: x = 1919 gives red 1919 & 0x1F = 31, and
        // x = 719 gives 15.
        EXPECT_EQ(test_pixel(t, c.port, t.width - 1, 0),
                  (Pixel{0, 0, static_cast<std::uint8_t>((t.width - 1) & 0x1F)}));
        EXPECT_NE(test_pixel(t, c.port, 5, 7), test_pixel(t, c.port, 6, 7));
        EXPECT_NE(test_pixel(t, c.port, 5, 7), test_pixel(t, c.port, 5, 8));
    }
}

// The ramp runs from black to white over the last quarter of the lines.
TEST(TestPicture, TheRampRisesFromBlackToWhiteAcrossTheWidth) {
    const VideoTiming t = *builtin_timing("1280x720p60");
    const TestPicture picture(t, 1);
    const int top = picture.layout().ramp_top;
    EXPECT_EQ(top, 540);
    for (int y : {top, t.height - 1}) {
        EXPECT_EQ(picture.at(0, y), grey(0));
        EXPECT_EQ(picture.at(t.width - 1, y), grey(255));
        for (int x = 1; x < t.width; ++x) {
            const Pixel p = picture.at(x, y);
            // Equal neighbours are allowed because 1280 columns share at most 256 grey levels;
            // only a step back towards black fails.
            ASSERT_EQ(p, grey(p.red)) << x;
            ASSERT_GE(p.red, picture.at(x - 1, y).red) << x;
        }
    }
    EXPECT_NE(picture.at(0, top - 1), grey(0)) << "the bars end above the ramp";
}

TEST(TestPicture, TheLabelNamesThePortAndTheFormatInsideEveryBuiltInPicture) {
    for (const std::string& name : builtin_timing_names()) {
        SCOPED_TRACE(name);
        const VideoTiming t = *builtin_timing(name);
        for (int port = 0; port < 4; ++port) {
            const TestPicture picture(t, port);
            const TestPictureLayout& l = picture.layout();
            EXPECT_EQ(picture.label(), "PORT " + std::to_string(port) + "  " + name);
            ASSERT_GE(l.scale, 1);
            EXPECT_GE(l.box_x, 0);
            EXPECT_GE(l.box_y, 0);
            EXPECT_LE(l.box_x + l.box_width, t.width);
            EXPECT_LE(l.box_y + l.box_height, l.ramp_top);
            const int letters = static_cast<int>(picture.label().size());
            // The last column of an advance is the gap after a letter, so the final one is not
            // counted: 18 letters at scale 2 take (18 * 6 - 1) * 2 = 214 pixels.
            EXPECT_LE(l.text_x + (letters * TestPicture::kAdvance - 1) * l.scale,
                      l.box_x + l.box_width);
            // 'P': its top left font pixel dark, the top right one light.
            EXPECT_EQ(font_pixel(picture, 0, 0, 0), grey(kText));
            EXPECT_EQ(font_pixel(picture, 0, 4, 0), grey(kBox));
            EXPECT_EQ(picture.at(l.box_x, l.box_y), grey(kBox));
            // The port's digit, letter 5: '0' has its middle row's left pixel lit, '1' not.
            EXPECT_EQ(font_pixel(picture, 5, 0, 3), grey(port == 0 ? kText : kBox)) << port;
        }
    }
    EXPECT_EQ(TestPicture(*builtin_timing("1920x1080p60"), 0).layout().scale, 6);
    EXPECT_EQ(TestPicture(*builtin_timing("640x480p60"), 0).layout().scale, 2);
}

TEST(TestPicture, NothingOutsideThePictureOrForAPortThatIsNone) {
    const VideoTiming t = *builtin_timing("1920x1080p60");
    // Besides the first positions past each edge, the extreme integers catch arithmetic done on a
    // coordinate before its bounds are checked.
    for (auto [x, y] :
         {std::pair{-1, 0}, {0, -1}, {1920, 0}, {0, 1080}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}})
        EXPECT_EQ(test_pixel(t, 0, x, y), grey(0)) << x << "," << y;
    for (int port : {-1, 4, INT_MAX})
        EXPECT_EQ(test_pixel(t, port, 5, 7), grey(0)) << port;
}

// Pictures too small for the label show none; every pixel stays in bounds.
TEST(TestPicture, TinyAndOddSizesDrawWhatFits) {
    struct Case {
        int width, height;
        // The label cases sit on the limit: 104 columns are one too few, and 13 lines leave only
        // 10 above the ramp for a box of 11.
        bool label;
    };
    // "PORT 0  105x15p60" needs 17 letters of 6 font pixels and the box's
    // margins: 105 x 11 font pixels, within the 12 lines above the ramp.
    for (const Case& c : {Case{1, 1, false}, Case{2, 3, false}, Case{0, 0, false},
                          Case{-5, 10, false}, Case{105, 15, true}, Case{104, 15, false},
                          Case{105, 13, false}, Case{4096, 4096, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        VideoTiming t = *builtin_timing("1920x1080p60");
        t.width = c.width;
        t.height = c.height;
        const TestPicture picture(t, 0);
        EXPECT_EQ(picture.layout().box_width > 0, c.label);
        // The walk starts one position outside. Sizes under 32 move by one and also touch the
        // first position past the far edge, while 4096 moves by 256.
        for (int y = -1; y <= c.height; y += std::max(1, c.height / 16)) {
            for (int x = -1; x <= c.width; x += std::max(1, c.width / 16)) {
                const bool outside = x < 0 || y < 0 || x >= c.width || y >= c.height;
                if (outside || c.width <= 0) {
                    ASSERT_EQ(picture.at(x, y), grey(0)) << x << "," << y;
                }
            }
        }
        // With fewer than four lines the last quarter holds no whole line, so there is no ramp
        // whose white end could be checked.
        if (c.width > 0 && c.height >= 4) {
            EXPECT_EQ(picture.at(c.width - 1, c.height - 1), c.width > 1 ? grey(255) : grey(0));
        }
    }
}

} // namespace
} // namespace c812::sim
