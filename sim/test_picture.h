// The test picture each input port carries, made so that a person looking at
// a captured or composed picture sees which input it came from: 75 % colour
// bars at a bar level of the port's own (0xC0, 0xA0, 0x80, 0x60 for ports
// 0-3) over the upper three quarters, a grey ramp from black to white across
// the lower quarter, and a label such as "PORT 0  1920x1080p60" in dark
// letters on a light box in the middle of the bars. In the bars the five low
// bits of red and green carry x and y modulo 32, so that a picture off by one
// pixel or line is told apart. Black outside the active picture.
#pragma once

#include "sim/timings.h"

#include <array>
#include <cstdint>
#include <string>

namespace c812::sim {

struct Pixel {
    std::uint8_t blue, green, red;
    bool operator==(const Pixel&) const = default;
};

// Where the parts of a test picture lie, in active pixels and lines.
struct TestPictureLayout {
    int ramp_top = 0; // first line of the ramp
    // The light box; 0 wide when even the smallest label does not fit the picture.
    int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
    int text_x = 0, text_y = 0; // top left of the first letter
    int scale = 1;              // picture pixels per font pixel, both ways
};

// A port's test picture for one timing, laid out once so that a pixel costs
// a few comparisons.
class TestPicture {
  public:
    TestPicture(const VideoTiming& timing, int port);

    bool shows(const VideoTiming& timing, int port) const {
        return port == port_ && timing == timing_;
    }
    // Any x and y; black outside the active picture or for a port that is none.
    Pixel at(int x, int y) const;

    const TestPictureLayout& layout() const { return layout_; }
    const std::string& label() const { return label_; }

    // A letter is 5 x 7 font pixels, one column apart from the next.
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    static constexpr int kAdvance = kGlyphWidth + 1;
    // Rows top first, bit 4 the leftmost column.
    using Glyph = std::array<std::uint8_t, kGlyphHeight>;

  private:
    bool in_text(int x, int y) const;

    VideoTiming timing_;
    int port_;
    int level_ = 0;
    std::string label_;
    // Longer labels (of odd board-file timings) are cut.
    static constexpr std::size_t kMaxLabel = 32;
    // nullptr for a character the font lacks, drawn as a space.
    std::array<const Glyph*, kMaxLabel> glyphs_{};
    TestPictureLayout layout_;
};

// The pixel of a port's test picture; the last picture laid out is kept (per
// thread), so that a caller going through a frame pays for its layout once.
Pixel test_pixel(const VideoTiming& timing, int port, int x, int y);

} // namespace c812::sim
