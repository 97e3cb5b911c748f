// What the outputs show, as a person at the board would see it: histogram
// commands in the trace, and snapshots of the outputs read back with Pillow.
#include "color/clrm_warp.h"
#include "color/six_axis_table.h"
#include "e2e/picture_reading.h"
#include "e2e/program_runner.h"
#include "sim/test_picture.h"
#include "sim/timings.h"
#include "support/debian_package.h"
#include "support/long_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

// Composing and encoding a picture takes long in a sanitizer build on a busy machine.
constexpr std::chrono::seconds kSnapshotTimeout{90};

constexpr const char* kSimArgs[] = {"--sim", "--fast-clock", "--idle-sleep-us=2000"};

std::vector<std::string> sim_args(std::vector<std::string> more = {}) {
    std::vector<std::string> args(std::begin(kSimArgs), std::end(kSimArgs));
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

Rgb rgb(const sim::Pixel& p) {
    return {p.red, p.green, p.blue};
}

// Port's test picture as the simulated board carries it.
Rgb port_pixel(int port, const char* timing, int x, int y) {
    return rgb(sim::test_pixel(*sim::builtin_timing(timing), port, x, y));
}

class OutputPicture : public ::testing::Test {
  protected:
    void start(std::vector<std::string> more = {}) {
        p = std::make_unique<ProgramRunner>(sim_args(std::move(more)));
        ASSERT_TRUE(p->wait_for(":FRVC06\n")) << p->output();
    }
    // Takes a snapshot; the path of output 1's picture.
    std::filesystem::path snapshot(const std::string& name) {
        p->send("snapshot " + name + ".png");
        EXPECT_TRUE(p->wait_for("snapshot: wrote " + name + ".png\n", kSnapshotTimeout))
            << p->output();
        return p->dir() / (name + ".png");
    }
    // A layout code (0 single window, 23 dual output) and the display mode it gives.
    void layout(int code, int display_mode) {
        p->send(code == 0 ? frame(0x6B, 0, 0) : frame(0x6B, 0, 2, code));
        char expected[32];
        std::snprintf(expected, sizeof expected, ":FRVC0601%02x0000", display_mode);
        ASSERT_EQ(p->query(frame(0x6B, 1)), expected);
    }
    // No gamma curve on either channel: the rest of the picture settings at
    // their defaults show the test pictures unchanged.
    void neutral() {
        for (int channel : {1, 0}) {
            p->send(frame(0x6B, 8, channel));
            p->send(frame(0x77, 0, 0));
        }
    }
    // Lets the main loop run n passes (one host line a pass).
    void passes(int n) {
        for (int i = 0; i < n; ++i)
            p->query(frame(0x69, 35));
    }
    std::vector<std::string> quit_and_trace() {
        p->send("quit");
        EXPECT_EQ(p->wait_exit(), 1);
        return lines_of(p->dir() / "trace.txt");
    }

    std::unique_ptr<ProgramRunner> p;
};

TEST_F(OutputPicture, SingleWindowShowsPort0OverTheWholeRaster) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start();
    neutral();
    layout(0, 0);
    const auto png = snapshot("single");
    EXPECT_EQ(png_check("size " + png.string()), "1920 1080\n");
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {0, 0}, {1919, 1079}, {1, 0}, {0, 1}, {250, 333}, {1280, 720}, {1919, 0}, {960, 540}})
        EXPECT_EQ(pixel(png, x, y), port_pixel(0, "1920x1080p60", x, y)) << x << "," << y;
}

TEST_F(OutputPicture, DualOutputShowsChannel1OnOutput2WithItsHistogramOnPlane1) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start({"--trace=trace.txt"});
    layout(23, 5);
    p->send(frame(0x6B, 8, 1));
    p->send(frame(0x95, 26, 1));
    ASSERT_TRUE(p->wait_for("Histogram On 1,5\n"));
    p->send("snapshot dual.png");
    ASSERT_TRUE(p->wait_for("snapshot: wrote dual-2.png\n", kSnapshotTimeout)) << p->output();
    const auto second = p->dir() / "dual-2.png";
    EXPECT_EQ(png_check("size " + second.string()), "1920 1080\n");
    // Channel 1's bars on output 2, none on output 1.
    EXPECT_EQ(pixel(second, 50, 90 + 16 + 20), (Rgb{0, 0, 255}));
    EXPECT_NE(pixel(p->dir() / "dual.png", 50, 110), (Rgb{0, 0, 255}));
    const std::vector<std::string> trace = quit_and_trace();
    // Its fills go to plane 1.
    EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                           [](const std::string& l) { return l.starts_with("W 00 26 4 0EE"); }),
              trace.end());
}

TEST_F(OutputPicture, PictureInPictureShowsPort1AtItsWindowOverPort0) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start();
    neutral();
    const auto pip = snapshot("pip");
    EXPECT_EQ(png_check("size " + pip.string()), "1920 1080\n");
    // Port 0's picture one to one around the window.
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {0, 0}, {1, 0}, {0, 1}, {1919, 0}, {250, 333}, {1279, 1079}, {1919, 719}, {1279, 720}})
        EXPECT_EQ(pixel(pip, x, y), port_pixel(0, "1920x1080p60", x, y)) << x << "," << y;
    // Port 1's 1280 x 720 picture at half size from (1280, 720): window pixel
    // (i, j) shows input pixel (2i, 2j), give or take the down-scaler's rounding.
    for (auto [i, j] : std::vector<std::pair<int, int>>{{0, 0}, {10, 7}, {320, 180}, {639, 359}}) {
        const Rgb shown = pixel(pip, 1280 + i, 720 + j);
        bool found = false;
        for (int dx = -1; dx <= 1 && !found; ++dx)
            for (int dy = -1; dy <= 1 && !found; ++dy)
                found = shown == port_pixel(1, "1280x720p60", 2 * i + dx, 2 * j + dy);
        EXPECT_TRUE(found) << "window pixel " << i << "," << j;
    }
}

TEST_F(OutputPicture, AnAlphaOrAColourKeyChangesExactlyItsPixels) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start();
    neutral();
    const auto before = snapshot("before");
    // Channel 1's share of the overlap halved: the window, and only it, darkens.
    p->send(frame(0x76, 26, 32));
    const auto half = snapshot("half");
    EXPECT_EQ(png_check("diffbox " + before.string() + " " + half.string()).substr(0, 19),
              "1280 720 1920 1080 ");
    const Rgb full = pixel(before, 1300, 800);
    const Rgb halved = pixel(half, 1300, 800);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(halved[c], full[c] / 2) << "component " << c;
    p->send(frame(0x76, 26, 64));

    // Key on yellow (red and green from 0xA0, blue below 0x10), keyed pixels
    // transparent: the second bar of each picture, which neither the grey
    // ramp nor the label shows. Channel 0 shows the black background there,
    // channel 1 the main picture below it.
    p->send(frame(0x76, 36, 0, 0xA0, 0xFF));
    p->send(frame(0x76, 38, 0, 0xA0, 0xFF));
    p->send(frame(0x76, 40, 0, 0x00, 0x0F));
    p->send(frame(0x76, 34, 0, 0, 1));
    const auto keyed = snapshot("keyed");
    // Exactly the yellow pixels change: 240 x 810 of channel 0's bar, 80 x 270 of channel 1's.
    const std::string changed = png_check("diffbox " + before.string() + " " + keyed.string());
    EXPECT_EQ(changed, "240 0 1440 990 216000\n");
    EXPECT_EQ(png_check("inrange " + before.string() + " 160 255 160 255 0 15"), changed);
    EXPECT_EQ(pixel(keyed, 300, 100), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(keyed, 1400, 800), port_pixel(0, "1920x1080p60", 1400, 800));
    EXPECT_EQ(pixel(keyed, 480, 100), pixel(before, 480, 100));
    EXPECT_EQ(pixel(keyed, 1440, 800), pixel(before, 1440, 800));
}

// Channel 0 under the picture-in-picture window: the columns left of the
// window turn upside down, the lines above it mirror.
TEST_F(OutputPicture, UpsideDownAndMirrorFlipTheChannelsPicture) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start();
    const auto plain = snapshot("plain");
    p->send(frame(0x80, 32, 1));
    const auto upside_down = snapshot("upside-down");
    EXPECT_EQ(
        png_check("flipped " + plain.string() + " " + upside_down.string() + " v 0 0 1280 1080"),
        "0\n");
    EXPECT_NE(pixel(plain, 0, 0), pixel(upside_down, 0, 0));
    p->send(frame(0x80, 32, 0));
    p->send(frame(0x80, 34, 1));
    const auto mirrored = snapshot("mirrored");
    EXPECT_EQ(png_check("flipped " + plain.string() + " " + mirrored.string() + " h 0 0 1920 720"),
              "0\n");
    EXPECT_NE(pixel(plain, 0, 0), pixel(mirrored, 0, 0));
}

TEST_F(OutputPicture, HistogramBarsFollowTheBinsInBlueAndRed) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start({"--trace=trace.txt"});
    neutral();
    p->send(frame(0x95, 26, 1));
    ASSERT_TRUE(p->wait_for("Histogram On 0,1\n"));
    const auto png = snapshot("histogram");
    const std::vector<std::string> trace = quit_and_trace();
    // The bins of the last update before the snapshot.
    std::array<int, 8> bins{};
    int seen = 0;
    for (auto line = trace.rbegin(); line != trace.rend() && seen < 8; ++line) {
        unsigned reg = 0, value = 0;
        if (std::sscanf(line->c_str(), "R 1B %X 1 %X", &reg, &value) == 2 && reg >= 0x08 &&
            reg < 0x10) {
            bins[reg - 0x08] = static_cast<int>(value);
            ++seen;
        }
    }
    ASSERT_EQ(seen, 8);
    int total = 0;
    for (int k = 0; k < 8; ++k) {
        const int y = 50 + 40 * (k + 1) + 20;
        const Rgb colour = k % 2 == 0 ? Rgb{0, 0, 255} : Rgb{255, 0, 0};
        EXPECT_EQ(pixel(png, 50, y), colour) << "bar " << k;
        EXPECT_EQ(png_check("run " + png.string() + " 50 " + std::to_string(y)),
                  std::to_string(bins[k] + 1) + "\n")
            << "bar " << k;
        EXPECT_EQ(pixel(png, 306, y), colour) << "full-scale mark of bar " << k;
        EXPECT_EQ(pixel(png, 50, 50 + 40 * (k + 1)), colour) << "top line of bar " << k;
        total += bins[k];
    }
    // The counters see the whole 1920 x 1080 picture.
    EXPECT_GE(total, 245);
    EXPECT_EQ(pixel(png, 49, 150), port_pixel(0, "1920x1080p60", 49, 150));
    EXPECT_EQ(pixel(png, 50, 89), port_pixel(0, "1920x1080p60", 50, 89));
}

std::string w(int bank, int reg, int width, unsigned value) {
    char line[40];
    std::snprintf(line, sizeof line, "W %02X %02X %d %08X", bank, reg, width, value);
    return line;
}

// The register writes from the first occurrence of `first` on.
std::vector<std::string> writes_from(const std::vector<std::string>& trace,
                                     const std::string& first, std::size_t count) {
    std::vector<std::string> writes;
    auto at = std::find(trace.begin(), trace.end(), first);
    for (; at != trace.end() && writes.size() < count; ++at)
        if (at->starts_with("W "))
            writes.push_back(*at);
    return writes;
}

TEST_F(OutputPicture, HistogramCommandsInTheTrace) {
    // Each query is a main-loop pass, and every pass redraws the bars.
    std::vector<std::string> session = {frame(0x95, 26, 1)};
    for (int i = 0; i < 6; ++i)
        session.push_back(frame(0x69, 35));
    for (const std::string& line :
         {frame(0x95, 26, 0), frame(0x6B, 8, 1), frame(0x95, 26, 1), std::string("quit")})
        session.push_back(line);
    p = std::make_unique<ProgramRunner>(sim_args({"--trace=trace.txt"}), WholeSession{session});
    ASSERT_EQ(p->wait_exit(), 1);
    EXPECT_NE(p->output().find("Histogram On 0,1\nset_osd():Start...\nset_osd():End...\nch 0\n"),
              std::string::npos)
        << p->output();
    EXPECT_NE(p->output().find("Histogram Off 0\n"), std::string::npos);
    EXPECT_NE(p->output().find("Histogram On 1,1\n"), std::string::npos);
    const std::vector<std::string> trace = lines_of(p->dir() / "trace.txt");

    // The OSD set-up, plane 0 and then plane 1.
    std::vector<std::string> set_up;
    for (int bank : {0x02, 0x0D}) {
        for (const std::string& line :
             {w(0x00, 0x1D, 1, 0x40), w(0x00, 0x1E, 1, 0), w(bank, 0x1B, 1, 16),
              w(0x00, 0x2E, 1, 16), w(0x00, 0x30, 1, 16), w(0x00, 0x31, 1, 15), w(0x00, 0x1F, 1, 1),
              w(bank, 0x0B, 1, 0x15), w(bank, 0x0C, 1, 0x15), w(bank, 0x0D, 1, 0x15),
              w(bank, 0x0E, 1, 0xEF)})
            set_up.push_back(line);
        for (int reg : {0x20, 0x21, 0x22, 0x26, 0x27, 0x28, 0x2C, 0x2D, 0x2E})
            set_up.push_back(w(bank, reg, 1, 0x20));
        for (int reg : {0x32, 0x33, 0x34})
            set_up.push_back(w(bank, reg, 1, 0x40));
        for (int reg : {0x23, 0x24, 0x25, 0x29, 0x2A, 0x2B, 0x2F, 0x30, 0x31, 0x35, 0x36, 0x37})
            set_up.push_back(w(bank, reg, 1, 0));
    }
    EXPECT_EQ(writes_from(trace, set_up.front(), set_up.size()), set_up);

    // The palette of each plane: entry 239 is e0 a0 c0.
    for (int bank : {0x02, 0x0D}) {
        const std::vector<std::string> palette = writes_from(trace, w(bank, 0x1C, 1, 0), 770);
        ASSERT_EQ(palette.size(), 770u);
        EXPECT_EQ(palette[1 + 3 * 239], w(bank, 0x1D, 1, 0xE0));
        EXPECT_EQ(palette[2 + 3 * 239], w(bank, 0x1D, 1, 0xA0));
        EXPECT_EQ(palette[3 + 3 * 239], w(bank, 0x1D, 1, 0xC0));
        EXPECT_EQ(palette[769], w(bank, 0x0A, 1, 64));
    }

    // The bars are redrawn on every pass: one scale write (code 17 for channel
    // 0's 1920 x 1080 window, 20 for channel 1's 640 x 360) and eight bin reads each.
    int updates = 0, bin_reads = 0, channel1_updates = 0;
    bool hidden = false;
    for (const std::string& line : trace) {
        updates += line == w(0x05, 0x47, 1, 17);
        channel1_updates += line == w(0x10, 0x47, 1, 20);
        bin_reads += line.starts_with("R 1B 0");
        hidden = hidden || (line.starts_with("W 02 09 1 ") && updates > 0 &&
                            (std::stoul(line.substr(10), nullptr, 16) & 0x02) == 0);
    }
    EXPECT_GT(updates, 5);
    EXPECT_EQ(bin_reads, 8 * updates);
    EXPECT_GE(channel1_updates, 1);
    EXPECT_TRUE(hidden) << "plane 0 not hidden by the off command";
}

// Channel 0 alone on output 1, neutral: every picture setting shows against
// the test picture as its registers make the chip show it.
class PictureAdjustments : public OutputPicture {
  protected:
    void SetUp() override {
        REQUIRE_DEBIAN_PACKAGE(test::kPillow);
        start();
        layout(0, 0);
        neutral();
        plain = snapshot("neutral");
    }
    std::filesystem::path plain;
};

const Point kWhiteBar{100, 100};
const Point kRedBar{5 * 240 + 100, 100};
const Point kRampMiddle{960, 1000};

bool grey(const Rgb& p) {
    return std::abs(p[0] - p[1]) <= 1 && std::abs(p[1] - p[2]) <= 1;
}

TEST_F(PictureAdjustments, NeutralSettingsShowTheTestPictureWithinOneLevel) {
    std::vector<Point> points;
    for (int y = 0; y < 1080; y += 23)
        for (int x = 0; x < 1920; x += 37)
            points.push_back({x, y});
    points.push_back({1919, 1079});
    const std::vector<Rgb> shown = pixels(plain, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Rgb want = port_pixel(0, "1920x1080p60", points[i].x, points[i].y);
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(shown[i][c] - want[c]), 1)
                << points[i].x << "," << points[i].y << " component " << c;
    }
}

TEST_F(PictureAdjustments, EachSettingChangesThePictureAsItsRegistersSay) {
    struct Case {
        const char* name;
        std::vector<std::string> set, undo;
        std::vector<Point> at;
        // Colours before and after at the points.
        std::function<void(const std::vector<Rgb>&, const std::vector<Rgb>&)> check;
    };
    std::vector<Point> ramp;
    for (int x = 0; x < 1920; x += 64)
        ramp.push_back({x, 1000});
    ramp.push_back({1919, 1000});
    const Case cases[] = {
        {"brightness R +200 raises red in the white bar only",
         {frame(0x80, 40, 0, 200)},
         {frame(0x80, 40, 0, 0)},
         {kWhiteBar},
         [](auto& before, auto& after) {
             EXPECT_GE(after[0][0], before[0][0] + 12);
             EXPECT_LE(after[0][0], before[0][0] + 13);
             EXPECT_EQ(after[0][1], before[0][1]);
             EXPECT_EQ(after[0][2], before[0][2]);
         }},
        {"contrast G 50 % halves green",
         {frame(0x80, 42, 1, 50)},
         {frame(0x80, 42, 1, 100)},
         {kWhiteBar, kRampMiddle},
         [](auto& before, auto& after) {
             for (std::size_t i = 0; i < before.size(); ++i) {
                 EXPECT_LE(std::abs(after[i][1] - before[i][1] / 2), 1);
                 EXPECT_EQ(after[i][0], before[i][0]);
                 EXPECT_EQ(after[i][2], before[i][2]);
             }
         }},
        {"U and V gains 0 turn the red bar grey",
         {frame(0x80, 4, 0, 0), frame(0x80, 4, 2, 0)},
         {frame(0x80, 4, 0, 100), frame(0x80, 4, 2, 100)},
         {kRedBar},
         [](auto& before, auto& after) {
             EXPECT_FALSE(grey(before[0]));
             EXPECT_TRUE(grey(after[0])) << after[0][0] << " " << after[0][1] << " " << after[0][2];
         }},
        {"hue 180 turns the red bar towards cyan",
         {frame(0x80, 6, 180)},
         {frame(0x80, 6, 0)},
         {kRedBar},
         [](auto& before, auto& after) {
             EXPECT_GT(before[0][0], before[0][1] + 100);
             EXPECT_GT(after[0][1], after[0][0] + 50);
             EXPECT_GT(after[0][2], after[0][0] + 50);
         }},
        {"invert mirrors the levels",
         {frame(0x80, 46, 1)},
         {frame(0x80, 46, 0)},
         {kWhiteBar, kRedBar, kRampMiddle, {0, 1079}, {1919, 1079}},
         [](auto& before, auto& after) {
             for (std::size_t i = 0; i < before.size(); ++i)
                 for (int c = 0; c < 3; ++c)
                     EXPECT_EQ(after[i][c], 255 - before[i][c]) << i << " " << c;
         }},
        {"gamma 7 darkens the middle of the ramp and keeps it rising",
         {frame(0x77, 0, 7)},
         {frame(0x77, 0, 0)},
         ramp,
         [](auto& before, auto& after) {
             const std::size_t middle = before.size() / 2;
             EXPECT_LT(after[middle][1], before[middle][1] - 20);
             EXPECT_EQ(after.front(), before.front());
             EXPECT_GE(after.back()[1], 254);
             for (std::size_t i = 1; i < after.size(); ++i)
                 EXPECT_GT(after[i][1], after[i - 1][1]) << "ramp point " << i;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& line : c.set)
            p->send(line);
        const auto changed = snapshot("case-" + std::to_string(n++));
        c.check(pixels(plain, c.at), pixels(changed, c.at));
        for (const std::string& line : c.undo)
            p->send(line);
    }
    // Undone, the picture is the neutral one again.
    EXPECT_EQ(png_check("diffbox " + plain.string() + " " + snapshot("undone").string()), "none\n");
}

// The default gamma setting selects curve 1 (exponent 1.1) like any other.
TEST_F(OutputPicture, TheDefaultGammaCurveIsApplied) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    start();
    layout(0, 0);
    const auto png = snapshot("default");
    const Rgb middle = pixel(png, kRampMiddle.x, kRampMiddle.y);
    const Rgb port = port_pixel(0, "1920x1080p60", kRampMiddle.x, kRampMiddle.y);
    const int want = static_cast<int>(255 * std::pow(port[1] / 255.0, 1.1) + 0.5);
    EXPECT_LE(std::abs(middle[1] - want), 1) << middle[1] << " for " << port[1];
}

// An 8-bit colour as the front end sees it, full-range BT.709: luma in
// 8-bit levels, chroma in 10 bits with 512 for none; and back.
struct Ycc {
    double y, cb, cr;
};
constexpr double kChromaScale = 4095.0 / 255.0 / 4.0;

Ycc ycc_of(const Rgb& c) {
    const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    return {y, 512 + (c[2] - y) / 1.8556 * kChromaScale, 512 + (c[0] - y) / 1.5748 * kChromaScale};
}

Rgb rgb_of(const Ycc& c) {
    const double cb = (c.cb - 512) / kChromaScale, cr = (c.cr - 512) / kChromaScale;
    const double rgb[3] = {c.y + 1.5748 * cr, c.y - 0.1873 * cb - 0.4681 * cr, c.y + 1.8556 * cb};
    Rgb out;
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int>(std::clamp(std::round(rgb[i]), 0.0, 255.0));
    return out;
}

// Every colour of the picture whose chroma cell has no moved entry keeps
// its pixels; every colour that the table moves far enough for a change of
// two levels (after the ends of the range) changes.
void expect_exactly_the_moved_colours_change(const std::string& recoloured,
                                             const std::function<std::uint32_t(int, int)>& entry) {
    auto moved = [&](int row, int column) {
        const std::uint32_t e = entry(row, column);
        return std::array<int, 2>{static_cast<int>(e & 0x3FF) - 16 * column,
                                  static_cast<int>((e >> 10) & 0x3FF) - 16 * row};
    };
    std::istringstream in(recoloured);
    int colours = 0, changed = 0, far = 0;
    Rgb a, b;
    int count;
    while (in >> a[0] >> a[1] >> a[2] >> b[0] >> b[1] >> b[2] >> count) {
        ++colours;
        changed += a != b;
        const Ycc c = ycc_of(a);
        const int column = std::min(static_cast<int>(c.cb) / 16, 62);
        const int row = std::min(static_cast<int>(c.cr) / 16, 62);
        const double fu = (c.cb - 16 * column) / 16, fv = (c.cr - 16 * row) / 16;
        const std::array<double, 4> weight = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv,
                                              fu * fv};
        Ycc to = c;
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            const auto d = moved(row + k / 2, column + k % 2);
            any = any || d[0] != 0 || d[1] != 0;
            to.cb += weight[static_cast<std::size_t>(k)] * d[0];
            to.cr += weight[static_cast<std::size_t>(k)] * d[1];
        }
        if (!any) {
            EXPECT_EQ(a, b) << "unmoved colour " << a[0] << " " << a[1] << " " << a[2];
        }
        const Rgb expected = rgb_of(to);
        int most = 0;
        for (int i = 0; i < 3; ++i)
            most = std::max(most, std::abs(expected[i] - a[i]));
        if (most >= 2) {
            ++far;
            EXPECT_NE(a, b) << "moved colour " << a[0] << " " << a[1] << " " << a[2];
        }
    }
    EXPECT_GT(colours, 1000);
    EXPECT_GT(far, 0);
    EXPECT_GT(changed, 0);
}

TEST_F(PictureAdjustments, AMemoryColourAmountChangesExactlyTheColoursItsTableMoves) {
    p->send(frame(0x80, 10, 0, 128)); // blue
    passes(40);                       // its window, one row a pass
    const auto corrected = snapshot("blue");
    const ClrmRegions regions = clrm_regions(128, 0, 0);
    expect_exactly_the_moved_colours_change(
        png_check("recolour " + plain.string() + " " + corrected.string()),
        [&](int row, int column) { return clrm_entry(regions, row, column); });
}

TEST_F(PictureAdjustments, ASixAxisBlockWriteChangesExactlyTheColoursItsTableMoves) {
    SixAxisSettings settings{};
    test::LongFrame f(0xF0, 47);
    for (int k = 0; k < 6; ++k) {
        const int gain = k == 2 ? 160 : 100; // green
        const int hue = k == 0 ? 40 : 0;     // red
        f.word(7 + 2 * k, gain).word(19 + 2 * k, hue).byte(31 + k, 100);
        settings.gain[k] = gain / 100.0;
        settings.hue[k] = hue;
        settings.value[k] = 1.0;
    }
    f.byte(46, 1); // radial weight 1 everywhere
    settings.ring_off = 1;
    std::string line = f.line();
    line.pop_back();
    EXPECT_EQ(p->query(line), ":FRVC06");
    const auto adjusted = snapshot("six-axis");
    expect_exactly_the_moved_colours_change(
        png_check("recolour " + plain.string() + " " + adjusted.string()),
        [&](int row, int column) { return uvlut_entry(settings, row, column); });
}

// Turned counter-clockwise (direction 1), the bars run across the picture,
// the last bar at the top.
TEST_F(PictureAdjustments, ATurnedChannelShowsTheBarsAcross) {
    p->send(frame(0x80, 44, 1));
    const auto turned = snapshot("turned");
    // 1920 pixels scaled to 1080 captured lines: 135 lines a bar.
    std::vector<Point> points;
    for (int k = 0; k < 8; ++k)
        for (int x : {10, 250, 700})
            points.push_back({x, 135 * k + 67});
    const std::vector<Rgb> shown = pixels(turned, points);
    for (int k = 0; k < 8; ++k) {
        const Rgb bar = port_pixel(0, "1920x1080p60", 240 * (7 - k), 0);
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(shown[static_cast<std::size_t>(3 * k + i)][c] & 0xE0, bar[c] & 0xE0)
                    << "band " << k << " point " << i << " component " << c;
    }
    // The ramp runs down the right of the turned picture, white at the top.
    EXPECT_GT(pixel(turned, 1000, 10)[1], 240);
    EXPECT_LT(pixel(turned, 1000, 1070)[1], 15);
}

// The counters count channel 0 as its colour block leaves it: brightness
// moves the bins, the gamma curve of the output block does not.
TEST_F(OutputPicture, HistogramBinsCountThePictureOfTheColourBlock) {
    start();
    neutral();
    p->send(frame(0x95, 26, 1));
    // Its acknowledgement follows the start-up's: replies are in step from here.
    ASSERT_TRUE(p->wait_for_count(":FRVC06\n", 2));
    auto bins = [this] {
        std::array<int, 8> b{};
        for (int k = 0; k < 8; ++k)
            b[static_cast<std::size_t>(k)] =
                std::stoi(p->query(frame(0x69, 1, 0x1B, 0x08 + k)).substr(9, 2), nullptr, 16);
        return b;
    };
    // The test picture's luma in eight bins, at scale code 1 (a count of 8192 a step).
    std::array<int, 8> want{};
    {
        std::array<long, 8> counts{};
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                const Rgb c = port_pixel(0, "1920x1080p60", x, y);
                ++counts[static_cast<std::size_t>(((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8) >>
                                                  5)];
            }
        for (std::size_t k = 0; k < 8; ++k)
            want[k] = static_cast<int>(std::min(counts[k] >> 13, 255L));
    }
    EXPECT_EQ(bins(), want);
    for (int c = 0; c < 3; ++c)
        p->send(frame(0x80, 40, c, 1024 & 0xFF, 1024 >> 8)); // a quarter of full scale up
    const std::array<int, 8> brighter = bins();
    EXPECT_EQ(brighter[0], 0);
    EXPECT_GT(brighter[7], want[7]);
    p->send(frame(0x77, 0, 7));
    EXPECT_EQ(bins(), brighter);
}

// Each picture is a whole file or none, and each file's result is said.
TEST_F(OutputPicture, DualOutputSaysWhatBecameOfEachFile) {
    start();
    layout(23, 5);
    // The second picture's temporary name is taken by a directory.
    std::filesystem::create_directory(p->dir() / "both-2.png.part");
    p->send("snapshot both.png");
    ASSERT_TRUE(p->wait_for("snapshot: cannot write both-2.png: File exists\n", kSnapshotTimeout))
        << p->output();
    EXPECT_NE(p->output().find("snapshot: wrote both.png\n"), std::string::npos) << p->output();
    EXPECT_FALSE(std::filesystem::exists(p->dir() / "both-2.png"));
    EXPECT_GT(std::filesystem::file_size(p->dir() / "both.png"), 0u);
}

// What channel 1's picture-in-picture window shows without a signal, or with
// one the mode table does not know, by the no-signal-black setting and the
// background colour.
struct NoSignalCase {
    const char* name;
    const char* board;
    int no_signal_black;
    int background; // 0 black, 1 blue
    // The window's pixel: a colour, or (-1, -1, -1) for the picture it
    // showed before the signal went.
    Rgb shown;
};

class NoSignalPicture : public ::testing::TestWithParam<NoSignalCase> {};

constexpr Rgb kBeforeTheLoss{-1, -1, -1};
constexpr const char* kEmptyPort = "input.1 = none\n";
constexpr const char* kLostSignal = "at 8 input.1 = none\n";
// 800 x 400 at 60 Hz: no row of the shipped table.
constexpr const char* kUnknownSignal = "input.1 = htotal=1000 vtotal=500 width=800 height=400 "
                                       "hstart=100 vstart=20 rate=60.00 scan=p hpol=+ vpol=+\n";

TEST_P(NoSignalPicture, ShowsTheForcedBackgroundOrWhatTheFrameBuffersHold) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    const NoSignalCase& c = GetParam();
    TempFile board(c.board);
    // Start-up takes about 5.7 s of program time; the lines then pass 8 s
    // and the input check that finds the loss.
    ProgramRunner p(sim_args({"--sim=" + board.path().string()}),
                    WholeSession{joined({{frame(0x6B, 8, 1), frame(0x73, 44, c.no_signal_black),
                                          frame(0x80, 36, c.background), "snapshot before.png"},
                                         program_time_lines(5'100'000),
                                         {"snapshot after.png", frame(0x73, 1), "quit"}})});
    ASSERT_EQ(p.wait_exit(kSnapshotTimeout), 1) << p.output();
    ASSERT_NE(p.output().find("snapshot: wrote after.png\n"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find(word_reply(-1) + "\n"), std::string::npos) << "not identified";
    const std::vector<Point> window = {{1280, 720}, {1600, 900}, {1919, 1079}, {1500, 750}};
    const std::vector<Rgb> after = pixels(p.dir() / "after.png", window);
    const std::vector<Rgb> want = c.shown == kBeforeTheLoss
                                      ? pixels(p.dir() / "before.png", window)
                                      : std::vector<Rgb>(window.size(), c.shown);
    EXPECT_EQ(after, want);
    if (c.shown == kBeforeTheLoss) {
        EXPECT_NE(want[1], (Rgb{0, 0, 0})) << "port 1's picture before the loss";
        EXPECT_NE(want[1], (Rgb{0, 0, 255}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoSignalPicture,
    ::testing::Values(NoSignalCase{"EmptyPortForcedBlack", kEmptyPort, 1, 0, {0, 0, 0}},
                      NoSignalCase{"EmptyPortForcedBlue", kEmptyPort, 1, 1, {0, 0, 255}},
                      // Nothing was ever captured into channel 1's buffers: memory reads 0.
                      NoSignalCase{"EmptyPortNotForced", kEmptyPort, 0, 1, {0, 0, 0}},
                      NoSignalCase{"LostSignalForcedBlue", kLostSignal, 1, 1, {0, 0, 255}},
                      NoSignalCase{"LostSignalNotForced", kLostSignal, 0, 1, kBeforeTheLoss},
                      NoSignalCase{"UnknownSignalForcedBlue", kUnknownSignal, 1, 1, {0, 0, 255}},
                      // The capture keeps the default 720p window, which misses the
                      // 800 x 400 picture: black is captured.
                      NoSignalCase{"UnknownSignalNotForced", kUnknownSignal, 0, 1, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Snapshot, ANameWithoutPngIsRefused) {
    ProgramRunner p(sim_args());
    ASSERT_TRUE(p.wait_for(":FRVC06\n"));
    p.send("snapshot out.bmp");
    EXPECT_TRUE(p.wait_for("snapshot: the file name must end in .png\n")) << p.output();
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
}

} // namespace
} // namespace c812::e2e
