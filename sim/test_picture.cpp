/*
 * Computes any pixel of a port's test picture from its coordinates, without a frame buffer. The
 * TestPicture constructor fixes the bar level, label, glyph pointers and layout; at() then tries
 * ramp, label box and bars in that order, asking in_text() about pixels in the box. test_pixel()
 * keeps one TestPicture per thread and replaces it when the timing or port changes.
 */
#include "sim/test_picture.h"

#include "sim/chip_inputs.h"

#include <algorithm>
#include <optional>

namespace c812::sim {
namespace {

constexpr int kBars = 8;
// Colour bars from white to black: which components each bar lights.
constexpr bool kBarRed[kBars] = {true, true, false, false, true, true, false, false};
constexpr bool kBarGreen[kBars] = {true, true, true, true, false, false, false, false};
constexpr bool kBarBlue[kBars] = {true, false, true, false, true, false, true, false};
// The five low bits of each level are zero, so at() can OR a position into them without changing
// the level.
constexpr int kPortLevel[kInputPorts] = {0xC0, 0xA0, 0x80, 0x60};
constexpr int kPositionBits = 0x1F;

constexpr int kWhite = 0xFF;
// Video black and white: the label reads on any display.
constexpr std::uint8_t kText = 0x10;
constexpr std::uint8_t kBox = 0xEB;
// The box's margin around the text, in font pixels.
constexpr int kMargin = 2;
// Lines of picture per font pixel: 6 at 1080 lines, 4 at 720, 2 at 480.
constexpr int kLinesPerFontPixel = 180;

struct GlyphOf {
    char c;
    TestPicture::Glyph rows;
};

constexpr GlyphOf kFont[] = {
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'i', {0b00100, 0b00000, 0b01100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'p', {0b00000, 0b00000, 0b11110, 0b10001, 0b11110, 0b10000, 0b10000}},
    {'x', {0b00000, 0b00000, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001}},
};

const TestPicture::Glyph* glyph(char c) {
    for (const GlyphOf& g : kFont)
        if (g.c == c)
            return &g.rows;
    return nullptr;
}

Pixel grey(int level) {
    const auto v = static_cast<std::uint8_t>(level);
    return {v, v, v};
}

// The letters as large as the picture's height asks, or smaller where the
// box would not fit the width or the bars; no layout when none fit.
std::optional<TestPictureLayout> label_layout(int width, int height, int ramp_top, int chars) {
    // The last letter needs no gap after it, hence the -1: 20 characters take 6 * 20 + 4 - 1 = 123
    // font pixels. A 1920x1080 picture then gets scale 6, since 1920 / 123 = 15 and 810 / 11 = 73
    // leave more room, and a box of 738 x 66 at (591, 372).
    const long long box_width_per_scale =
        static_cast<long long>(TestPicture::kAdvance) * chars + 2 * kMargin - 1;
    const int box_height_per_scale = TestPicture::kGlyphHeight + 2 * kMargin;
    const long long by_width = width / box_width_per_scale;
    const int by_height = ramp_top / box_height_per_scale;
    // A picture under 180 lines still asks for scale 1, but a limit of 0 from the width or the
    // bars wins.
    const int scale = static_cast<int>(
        std::min<long long>({std::max(1, height / kLinesPerFontPixel), by_width, by_height}));
    if (scale < 1)
        return std::nullopt;
    TestPictureLayout l;
    l.scale = scale;
    l.box_width = static_cast<int>(box_width_per_scale * scale);
    l.box_height = box_height_per_scale * scale;
    l.box_x = (width - l.box_width) / 2;
    l.box_y = (ramp_top - l.box_height) / 2;
    l.text_x = l.box_x + kMargin * scale;
    l.text_y = l.box_y + kMargin * scale;
    return l;
}

} // namespace

// A bad port or size returns before kPortLevel is indexed and leaves level_ at 0, which at()
// answers with black.
TestPicture::TestPicture(const VideoTiming& timing, int port) : timing_(timing), port_(port) {
    if (port < 0 || port >= kInputPorts || timing.width <= 0 || timing.height <= 0)
        return;
    level_ = kPortLevel[port];
    label_ = "PORT " + std::to_string(port) + "  " + timing_name(timing);
    // Cut before the loop, which would otherwise run past the end of glyphs_.
    label_.resize(std::min(label_.size(), kMaxLabel));
    for (std::size_t i = 0; i < label_.size(); ++i)
        glyphs_[i] = glyph(label_[i]);
    layout_.ramp_top = timing.height - timing.height / 4;
    if (auto l = label_layout(timing.width, timing.height, layout_.ramp_top,
                              static_cast<int>(label_.size()))) {
        // label_layout() fills a fresh layout whose ramp_top is 0, so the value is carried over
        // before the assignment.
        l->ramp_top = layout_.ramp_top;
        layout_ = *l;
    }
}

bool TestPicture::in_text(int x, int y) const {
    const TestPictureLayout& l = layout_;
    const int tx = x - l.text_x;
    const int ty = y - l.text_y;
    // Negative offsets must go before the division, which truncates toward zero and would put them
    // in column 0.
    if (tx < 0 || ty < 0 || ty >= kGlyphHeight * l.scale)
        return false;
    const int column = tx / l.scale;
    const auto letter = static_cast<std::size_t>(column / kAdvance);
    // Column 5 of each advance is the gap and gives bit -1, rejected below.
    const int bit = kGlyphWidth - 1 - column % kAdvance;
    if (letter >= label_.size() || bit < 0 || glyphs_[letter] == nullptr)
        return false;
    return ((*glyphs_[letter])[static_cast<std::size_t>(ty / l.scale)] >> bit & 1) != 0;
}

Pixel TestPicture::at(int x, int y) const {
    if (level_ == 0 || x < 0 || y < 0 || x >= timing_.width || y >= timing_.height)
        return {0, 0, 0};
    const TestPictureLayout& l = layout_;
    // Dividing by width - 1 brings the last pixel to exactly 255; a picture one pixel wide would
    // divide by zero.
    if (y >= l.ramp_top)
        return grey(timing_.width > 1
                        ? static_cast<int>(static_cast<long long>(x) * kWhite / (timing_.width - 1))
                        : 0);
    if (x >= l.box_x && x - l.box_x < l.box_width && y >= l.box_y && y - l.box_y < l.box_height)
        return grey(in_text(x, y) ? kText : kBox);
    // x is below the width here, so bar stays within 0 to 7; at 1920 wide each bar covers 240
    // pixels.
    const int bar = static_cast<int>(static_cast<long long>(x) * kBars / timing_.width);
    auto component = [this](bool lit, int position) {
        return static_cast<std::uint8_t>((lit ? level_ : 0) | (position & kPositionBits));
    };
    // On port 0, x = 35 and y = 10 fall in the white bar and give red 0xC3, green 0xCA and blue
    // 0xC0.
    return {component(kBarBlue[bar], 0), component(kBarGreen[bar], y), component(kBarRed[bar], x)};
}

Pixel test_pixel(const VideoTiming& timing, int port, int x, int y) {
    thread_local std::optional<TestPicture> last;
    if (!last || !last->shows(timing, port))
        last.emplace(timing, port);
    return last->at(x, y);
}

} // namespace c812::sim
