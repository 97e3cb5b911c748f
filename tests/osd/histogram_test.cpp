#include "osd/histogram.h"

#include "app/main_loop.h"
#include "app/startup.h"
#include "hostlink/framing.h"
#include "support/fake_chip.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAreArray;

struct Fill {
    int plane, x, y, w, h, colour;
    bool operator==(const Fill&) const = default;
};

// Lets a failed comparison print the rectangle in words; GoogleTest would otherwise dump the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Fill& f) {
    return out << "plane " << f.plane << " (" << f.x << "," << f.y << ") " << f.w << "x" << f.h
               << " colour " << f.colour;
}

// Byte addresses of the two planes. A pixel is one byte and a line kPitch bytes, which lets
// fill_programmed() turn an address back into x and y.
constexpr std::uint32_t kPlaneStart[2] = {0xEB00000, 0xEE00000};
constexpr int kPitch = 2048;

TEST(HistogramScale, CodeFollowsTheWindowArea) {
    struct Case {
        int hw, vw, code;
    };
    // The codes fit one rule: the largest code from 0 to 10 for which the area times 2 to that
    // power stays within 4194304. 2048x1024 doubled is exactly that limit and gives 1, while one
    // more line gives 0. 64x64 reaches the limit at 10, and an empty window stops at 10 as well.
    const Case cases[] = {
        {1920, 1080, 1}, {640, 360, 4}, {2048, 1025, 0}, {2048, 1024, 1}, {1024, 1024, 2},
        {64, 64, 10},    {65, 64, 9},   {0, 0, 10},      {720, 480, 3},   {1280, 720, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(histogram_scale_code(c.hw, c.vw), c.code) << c.hw << "x" << c.vw;
}

// Bars drawn on a scripted chip whose counters read what the test sets.
class HistogramBarsTest : public SimFixture {
  protected:
    void SetUp() override {
        // Registers 0x08 to 0x0F serve channel 0's bins and 0x10 to 0x17 channel 1's, so 0x12
        // returns bins[1][2]. Returning nullopt leaves a read to the fake chip itself.
        chip.on_read = [this](int bank, int reg, int) -> std::optional<std::uint32_t> {
            if (bank == 0x1B && reg >= 0x08 && reg < 0x18)
                return bins[static_cast<std::size_t>(reg >= 0x10)]
                           [static_cast<std::size_t>((reg - 0x08) % 8)];
            return std::nullopt;
        };
        chip.on_write = [this](int bank, int reg, int, std::uint32_t value) {
            // A non-zero value in the low three bits starts a fill. The geometry registers are
            // read at that moment, because the next fill overwrites them.
            if (bank == 0x00 && reg == 0x1E && (value & 7) != 0)
                fills.push_back(fill_programmed());
        };
        // Plugged in before open_chip(), so that the opening and the default writes go to the
        // fake.
        use_devices(chip);
        open_chip();
        write_defaults();
        g.ST_OSDAD[0] = g.PS_OSDSAD0;
        g.ST_OSDAD[1] = g.PS_OSDSAD1;
        // Sets the remembered widths to 255, which is why the first draw clears up to 255 pixels.
        reset_pm_HIST_Buf();
        forget_output();
    }

    Fill fill_programmed() const {
        const std::uint32_t address = chip.stored(0x00, 0x26, 4);
        const int plane = address >= kPlaneStart[1] ? 1 : 0;
        // An offset of 430130 is 210 * 2048 + 50, so x is 50 and y is 210. The size registers hold
        // width - 1 and height - 1, hence the + 1 below.
        const int offset = static_cast<int>(address - kPlaneStart[plane]);
        return {plane,
                offset % kPitch,
                offset / kPitch,
                static_cast<int>(chip.stored(0x00, 0x33, 2)) + 1,
                static_cast<int>(chip.stored(0x00, 0x35, 2)) + 1,
                static_cast<int>(chip.stored(0x00, 0x20, 2))};
    }

    // Bar k of a draw: (x, width) of its fills in order, with the bar's colour.
    static std::vector<Fill> bar(int plane, int k, std::vector<std::array<int, 2>> parts) {
        std::vector<Fill> f;
        const int colour = k % 2 == 0 ? 252 : 249;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Three parts mean bar, cleared rest and full-scale mark, so the middle one has the
            // background colour 239. With two parts nothing is cleared.
            const bool clear = parts.size() == 3 && i == 1;
            f.push_back(
                {plane, parts[i][0], 50 + 40 * (k + 1), parts[i][1], 40, clear ? 239 : colour});
        }
        return f;
    }

    FakeChip chip;
    std::array<std::array<std::uint32_t, 8>, 2> bins{};
    std::vector<Fill> fills;
};

TEST_F(HistogramBarsTest, FirstDrawAfterAResetClearsEachRowUpTo255) {
    bins[0] = {0, 10, 254, 255, 100, 1, 2, 3};
    osd_func249d(0);
    std::vector<Fill> expected;
    for (int k = 0; k < 8; ++k) {
        // A bin of n draws n + 1 pixels, so an empty bin still shows one. Bin 10 gives 11 pixels
        // at x 50, a clear of 244 at x 61 and the mark at 306; bins 254 and 255 fill at least 255
        // pixels and need no clear.
        const int v = static_cast<int>(bins[0][static_cast<std::size_t>(k)]) + 1;
        std::vector<std::array<int, 2>> parts = {{50, v}};
        if (v < 255)
            parts.push_back({50 + v, 255 - v});
        parts.push_back({306, 1});
        for (const Fill& f : bar(0, k, parts))
            expected.push_back(f);
    }
    EXPECT_THAT(fills, ElementsAreArray(expected));
    // A full bin: 256 pixels, ending right before the full-scale mark.
    EXPECT_EQ(fills[8], (Fill{0, 50, 210, 256, 40, 249}));
    // The remembered width is the drawn one, not the bin value: 255 gives 256 and 0 gives 1.
    EXPECT_EQ(g.pm_HIST3_Buf[0], 256);
    EXPECT_EQ(g.pm_HIST0_Buf[0], 1);
}

TEST_F(HistogramBarsTest, OnlyTheShrunkPartOfABarIsCleared) {
    g.PM_OWIN_HW[1] = 1920;
    g.PM_OWIN_VW[1] = 1080;
    bins[1] = {100, 100, 100, 100, 100, 100, 100, 100};
    osd_func249d(1);
    fills.clear();
    // The old bars are 101 pixels wide. Bin 40 now draws 41 and clears the 60 from x 91 to the old
    // end, while bin 120 draws 121 over its shorter predecessor and clears nothing.
    bins[1] = {40, 100, 120, 100, 100, 100, 100, 100};
    // Drops the trace of the first draw, so the counts below cover the second one alone.
    take_trace();
    osd_func249d(1);
    ASSERT_EQ(fills.size(), 17u); // two fills per bar, three for the one that shrank
    EXPECT_THAT(std::vector<Fill>(fills.begin(), fills.begin() + 5),
                ElementsAreArray({Fill{0, 50, 90, 41, 40, 252}, Fill{0, 91, 90, 60, 40, 239},
                                  Fill{0, 306, 90, 1, 40, 252}, Fill{0, 50, 130, 101, 40, 249},
                                  Fill{0, 306, 130, 1, 40, 249}}));
    // One scale write and eight bin reads, all with channel 0's bank for the bins.
    int scale_writes = 0, bin_reads = 0;
    for (const std::string& line : take_trace()) {
        // 0x11 is 16 plus scale code 1 for 1920x1080. The prefix R 1B 1 matches registers 0x10 to
        // 0x17, which are channel 1's bins.
        scale_writes += line == "W 10 47 1 00000011";
        bin_reads += line.starts_with("R 1B 1");
    }
    EXPECT_EQ(scale_writes, 1);
    EXPECT_EQ(bin_reads, 8);
}

TEST_F(HistogramBarsTest, ChannelOneDrawsOnPlaneOneOnlyInDualOutput) {
    // 640x360 has scale code 4, and with 16 added the register must read 20. The display mode
    // moves the bars to another plane but leaves channel 1's scale register the same.
    g.PM_OWIN_HW[1] = 640;
    g.PM_OWIN_VW[1] = 360;
    for (int mode : {1, 5}) {
        g.PM_DISPLAY_MODE = mode;
        fills.clear();
        osd_func249d(1);
        EXPECT_EQ(fills.front().plane, mode == 5 ? 1 : 0) << "mode " << mode;
        EXPECT_EQ(chip.stored(0x10, 0x47), 20u) << "mode " << mode;
    }
}

TEST_F(HistogramBarsTest, WithoutTheChipEveryBarIsOnePixel) {
    // With no open chip the bins count as 0, so the remembered widths become 1 although no fill
    // reaches the fake.
    g.C81x_fd = -1;
    osd_func249d(0);
    EXPECT_TRUE(fills.empty());
    for (int* last : {g.pm_HIST0_Buf, g.pm_HIST7_Buf})
        EXPECT_EQ(last[0], 1);
}

// The host command and the main loop on the simulated board after start-up.
class HistogramCommandTest : public SimFixture {
  protected:
    void SetUp() override {
        start_up();
        set_up_both_channels();
        forget_output();
    }

    std::string command(const std::string& line) {
        console.send(line);
        Communicate_Device_RW();
        // Taking the output also empties it for the next command, whose reply is compared on its
        // own.
        return console.take_out();
    }
    bool plane_shown(int plane) const {
        // Bit 1 of register 0x09 is the shown bit, in bank 0x02 for plane 0 and 0x0D for plane 1.
        return (board->chip().stored(plane == 0 ? 0x02 : 0x0D, 0x09) & 0x02) != 0;
    }
};

TEST_F(HistogramCommandTest, OnInPictureInPictureShowsPlaneZeroAndSwitchesTheOtherChannelOff) {
    // Switched on beforehand, so that the command's clearing of the other channel can be seen.
    g.PM_DIS_HISTOGRAM[1] = 1;
    EXPECT_EQ(command(frame(0x95, 26, 1)), std::string("Histogram On 0,1\n"
                                                       "set_osd():Start...\n"
                                                       "set_osd():End...\n"
                                                       "ch 0\n") +
                                               kAck);
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], 1);
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[1], 0);
    EXPECT_TRUE(plane_shown(0));
    EXPECT_FALSE(plane_shown(1));
    EXPECT_EQ(g.pm_HIST5_Buf[0], 255);
    EXPECT_EQ(board->chip().osd().palette(1, 239), (sim::Pixel{0xC0, 0xA0, 0xE0}));
    EXPECT_EQ(board->chip().stored(0x05, 0x47), 17u);

    // The loop redraws the bars from the counters on every pass.
    int last_id[2] = {g.PM_SIGMODE[0], g.PM_SIGMODE[1]};
    // last_id holds the present modes, so the pass starts with no mode change pending. Without a
    // redraw the eight widths would still be 255 and add up to 2040.
    main_loop_pass(last_id);
    int width = 0;
    for (int* last : {g.pm_HIST0_Buf, g.pm_HIST1_Buf, g.pm_HIST2_Buf, g.pm_HIST3_Buf,
                      g.pm_HIST4_Buf, g.pm_HIST5_Buf, g.pm_HIST6_Buf, g.pm_HIST7_Buf})
        width += last[0];
    EXPECT_NE(width, 8 * 255);
    EXPECT_EQ(board->chip().stored(0x05, 0x47), 17u);

    EXPECT_EQ(command(frame(0x95, 26, 0)), std::string("Histogram Off 0\n") + kAck);
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], 0);
    EXPECT_FALSE(plane_shown(0));
    EXPECT_EQ(g.pm_HIST0_Buf[0], 255);
}

TEST_F(HistogramCommandTest, DualOutputKeepsEachChannelOnItsOwnPlane) {
    g.PM_DISPLAY_MODE = 5;
    command(frame(0x95, 26, 1));
    // Makes channel 1 the target of the commands that follow, as the reply to the next one shows.
    command(frame(0x6B, 8, 1));
    EXPECT_EQ(command(frame(0x95, 26, 1)), std::string("Histogram On 1,5\n"
                                                       "set_osd():Start...\n"
                                                       "set_osd():End...\n"
                                                       "ch 1\n") +
                                               kAck);
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], 1);
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[1], 1);
    EXPECT_TRUE(plane_shown(1));
    command(frame(0x95, 26, 0));
    EXPECT_FALSE(plane_shown(1));
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], 1);
}

// Out of dual output, one channel's bars are drawn, on plane 0, and plane 1
// holds none: the selected channel's when both were on, else the one on.
struct LeaveDualCase {
    const char* name;
    bool channel0_on;
    int kept;
};

class LeaveDualOutputTest : public HistogramCommandTest,
                            public ::testing::WithParamInterface<LeaveDualCase> {};

TEST_P(LeaveDualOutputTest, KeepsOneHistogramOnPlaneZero) {
    const LeaveDualCase& c = GetParam();
    command(frame(0x6B, 0, 2, 23));
    command(frame(0x95, 26, 1));
    command(frame(0x6B, 8, 1));
    command(frame(0x95, 26, 1));
    if (!c.channel0_on) {
        command(frame(0x6B, 8, 0));
        command(frame(0x95, 26, 0));
        command(frame(0x6B, 8, 1));
    }
    int last_id[2] = {g.PM_SIGMODE[0], g.PM_SIGMODE[1]};
    main_loop_pass(last_id);
    int* const bars[8] = {g.pm_HIST0_Buf, g.pm_HIST1_Buf, g.pm_HIST2_Buf, g.pm_HIST3_Buf,
                          g.pm_HIST4_Buf, g.pm_HIST5_Buf, g.pm_HIST6_Buf, g.pm_HIST7_Buf};
    ASSERT_TRUE(std::any_of(std::begin(bars), std::end(bars), [](const int* b) {
        return b[0] != b[1];
    })) << "the channels' bars differ somewhere";

    command(frame(0x6B, 0, 2, 20)); // picture in picture
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[0], c.kept == 0 ? 1 : 0);
    EXPECT_EQ(g.PM_DIS_HISTOGRAM[1], c.kept == 1 ? 1 : 0);
    EXPECT_TRUE(plane_shown(0));
    main_loop_pass(last_id);
    main_loop_pass(last_id);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("bar " + std::to_string(k));
        const int y = 50 + 40 * (k + 1);
        const int width = bars[k][c.kept];
        const std::uint8_t colour = k % 2 == 0 ? 252 : 249;
        for (int plane : {0, 1}) {
            const std::vector<std::uint8_t> row =
                board->chip().ddr().read(kPlaneStart[plane] + 50 + y * kPitch, 256);
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(row[static_cast<std::size_t>(x)], plane == 0 && x < width ? colour : 239)
                    << "plane " << plane << " x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Histograms, LeaveDualOutputTest,
                         ::testing::Values(LeaveDualCase{"BothOnChannel1Selected", true, 1},
                                           LeaveDualCase{"OnlyChannel1On", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace c812::test
