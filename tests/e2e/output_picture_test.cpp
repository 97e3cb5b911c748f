// What the outputs show, as a person at the board would see it: histogram
// commands in the trace, and snapshots of the outputs read back with Pillow.
#include "e2e/program_runner.h"
#include "sim/test_picture.h"
#include "sim/timings.h"
#include "support/debian_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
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

// One answer of the Pillow helper.
std::string png_check(const std::string& args) {
    const std::string command = "/usr/bin/python3 " C812_PNG_CHECK " " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    return out;
}

using Rgb = std::array<int, 3>;

Rgb pixel(const std::filesystem::path& png, int x, int y) {
    std::istringstream in(
        png_check("pixels " + png.string() + " " + std::to_string(x) + "," + std::to_string(y)));
    Rgb p{-1, -1, -1};
    in >> p[0] >> p[1] >> p[2];
    return p;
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
