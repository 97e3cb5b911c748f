// Display modes with their frame buffer sets, the window setters and freeze.
#include "control/window_layout.h"

#include "core/globals.h"
#include "support/build_marker.h"
#include "support/case_name.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace c812 {
namespace {

using test::kBuildMarker;

class WindowLayoutTest : public test::StartedFixture {
  protected:
    // Register writes of the trace before the first build begins.
    static std::vector<std::string> writes_before_build(const std::vector<std::string>& trace) {
        std::vector<std::string> writes;
        for (auto it = trace.begin(); it != trace.end() && *it != kBuildMarker; ++it) {
            if (it->rfind("W ", 0) == 0)
                writes.push_back(*it);
        }
        return writes;
    }
    // Frame buffer registers 0x08-0x24 of a channel's bank 0x0B copy.
    std::vector<std::uint32_t> frame_buffers(int channel) {
        std::vector<std::uint32_t> v;
        for (int reg = 0x08; reg <= 0x24; reg += 4)
            v.push_back(board->chip().stored(0x0B + 11 * channel, reg, 4));
        return v;
    }
};

struct LayoutCase {
    const char* name;
    int code;
    int display_mode; // -1: unchanged
    bool scan_reset;
    int min_delay;
    // Build passes the code must start: 0 for a code without a mode, 1 for the single window, 2
    // for the layouts from 20 to 25.
    int builds;
};

// The modes do not follow the order of the codes: 23 gives mode 5 and 24 gives mode 4. Codes 20
// and 25 share mode 1 and differ in the minimum delay flag alone.
const LayoutCase kLayouts[] = {
    {"SingleWindow", 0, 0, false, 0, 1},
    {"PictureInPicture", 20, 1, true, 0, 2},
    {"PictureOutsidePicture", 21, 2, true, 0, 2},
    {"SideBySide", 22, 3, true, 0, 2},
    {"DualOutput", 23, 5, true, 0, 2},
    {"PreProcessingOutput", 24, 4, true, 0, 2},
    {"MinimumDelay", 25, 1, true, 1, 2},
    {"CodeWithoutMode", 7, -1, false, 0, 0},
    {"CodeBeyondTheLayouts", 40, -1, false, 0, 0},
};

class LayoutCodeTest : public WindowLayoutTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutCodeTest, SetsTheModeAndBuildsTheChannelsItShows) {
    const LayoutCase& c = GetParam();
    // Nonzero starting values make a reset to 0 visible. Code 7, for instance, must keep mode 3
    // and scan 2 but still clear the minimum delay flag, while code 0 changes the mode and leaves
    // the scan at 2.
    g.PM_DISPLAY_MODE = 3;
    g.PM_SCAN = 2;
    g.PM_MINDELAY_MODE = 1;
    Set_Output_Mode(c.code);
    EXPECT_EQ(g.PM_DISPLAY_MODE, c.display_mode < 0 ? 3 : c.display_mode);
    EXPECT_EQ(g.PM_SCAN, c.scan_reset ? 0 : 2);
    EXPECT_EQ(g.PM_MINDELAY_MODE, c.min_delay);
    EXPECT_EQ(builds(), c.builds);
}

INSTANTIATE_TEST_SUITE_P(Codes, LayoutCodeTest, ::testing::ValuesIn(kLayouts), test::CaseName{});

TEST(LayoutModeTest, MapsHostCodesOntoOutputModes) {
    // The cases sit at the edges of the ranges: 19 still folds to 0, 20 and 25 map to themselves,
    // and 26 is the first code refused with -1.
    const int cases[][2] = {{0, 0}, {19, 0}, {20, 20}, {23, 23}, {25, 25}, {26, -1}, {255, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(layout_mode(c[0]), c[1]) << "code " << c[0];
}

TEST_F(WindowLayoutTest, MinimumDelayMakesEachChannelsBuffersOneUntilTheNextLayout) {
    Set_Output_Mode(25);
    // With minimum delay all eight registers of a channel hold one address, 0 for channel 0 and
    // 0x8000000 for channel 1, so reading and writing use the same buffer.
    EXPECT_EQ(frame_buffers(0), std::vector<std::uint32_t>(8, 0));
    EXPECT_EQ(frame_buffers(1), std::vector<std::uint32_t>(8, 0x8000000));
    Set_Output_Mode(20);
    EXPECT_EQ(g.PM_MINDELAY_MODE, 0);
    // Read set one buffer behind the write set.
    EXPECT_EQ(frame_buffers(0), (std::vector<std::uint32_t>{0x1E00000, 0, 0xA00000, 0x1400000, 0,
                                                            0xA00000, 0x1400000, 0x1E00000}));
    // The same rotation with 0x8000000 added to each address: 0x1E00000 becomes 0x9E00000.
    EXPECT_EQ(frame_buffers(1),
              (std::vector<std::uint32_t>{0x9E00000, 0x8000000, 0x8A00000, 0x9400000, 0x8000000,
                                          0x8A00000, 0x9400000, 0x9E00000}));
}

TEST_F(WindowLayoutTest, EveryCodeFirstRestoresTheNormalSetsOfChannel0ThenChannel1) {
    // Starting from the one-buffer sets makes the restore a real change. The trace of this step is
    // then thrown away, so that the list below holds the writes of the next call alone.
    Set_Output_Mode_MinDelay();
    take_trace();
    // Code 3 has no mode of its own, so the restore is all it may write. Comparing the complete
    // list also proves that no build follows.
    Set_Output_Mode(3);
    std::vector<std::string> writes;
    for (const std::string& line : take_trace()) {
        if (line.rfind("W ", 0) == 0)
            writes.push_back(line);
    }
    const std::vector<std::string> expected = {
        "W 0B 08 4 01E00000", "W 0B 0C 4 00000000", "W 0B 10 4 00A00000", "W 0B 14 4 01400000",
        "W 0B 18 4 00000000", "W 0B 1C 4 00A00000", "W 0B 20 4 01400000", "W 0B 24 4 01E00000",
        "W 16 08 4 09E00000", "W 16 0C 4 08000000", "W 16 10 4 08A00000", "W 16 14 4 09400000",
        "W 16 18 4 08000000", "W 16 1C 4 08A00000", "W 16 20 4 09400000", "W 16 24 4 09E00000"};
    EXPECT_EQ(writes, expected);
    // The program's own address table must agree with the chip: this entry equals the last value
    // written, to register 0x24 of bank 0x16.
    EXPECT_EQ(g.PS_MEM_SC[1][3], 0x9E00000);
}

struct SetterCase {
    const char* name;
    void (*set)(int c, int v);
    // Points at a setting with one value per channel, so one test body can check whichever setting
    // the row names.
    int (ParamStore::*field)[2];
    int value, stored;
};

// Window positions are taken as signed 16-bit values: 0xFFF6 is 65526 - 65536 = -10, and 0x7FFF is
// the largest that stays positive. The pan start is stored unsigned, so the same 0xFFF6 stays
// 65526.
const SetterCase kSetters[] = {
    {"Width", &Set_Width, &ParamStore::PM_OWIN_HW, 800, 800},
    {"Height", &Set_Height, &ParamStore::PM_OWIN_VW, 600, 600},
    {"HPositionSigned", &Set_H_Position, &ParamStore::PM_OWIN_HST, 0xFFF6, -10},
    {"VPositionSigned", &Set_V_Position, &ParamStore::PM_OWIN_VST, 0x8000, -32768},
    {"VPositionPositive", &Set_V_Position, &ParamStore::PM_OWIN_VST, 0x7FFF, 32767},
    {"CropWidth", &Set_Crop_Width, &ParamStore::PM_IWIN_HW, 960, 960},
    {"ZoomHeight", &Set_Zoom_V, &ParamStore::PM_IWIN_VW, 540, 540},
    {"PanUnsigned", &Set_Zoom_Pan_H, &ParamStore::PM_IWIN_HST, 0xFFF6, 0xFFF6},
    {"CropVStart", &Set_Crop_V_Start, &ParamStore::PM_IWIN_VST, 20, 20},
};

class WindowSetterTest : public WindowLayoutTest,
                         public ::testing::WithParamInterface<SetterCase> {};

TEST_P(WindowSetterTest, StoresForTheChannelAndRebuildsOnce) {
    const SetterCase& c = GetParam();
    g.PM_CHANNEL = 1;
    // Read before the call, to prove that setting channel 1 leaves channel 0 alone. The
    // parentheses are required because [] binds tighter than .* does.
    const int other = (g.*c.field)[0];
    c.set(1, c.value);
    EXPECT_EQ((g.*c.field)[1], c.stored);
    EXPECT_EQ((g.*c.field)[0], other);
    EXPECT_EQ(builds(), 1);
}

INSTANTIATE_TEST_SUITE_P(Setters, WindowSetterTest, ::testing::ValuesIn(kSetters),
                         test::CaseName{});

TEST_F(WindowLayoutTest, FreezeClearsTheCaptureWidthBeforeTheRebuild) {
    struct Case {
        const char* name;
        int channel, dual_input;
        std::vector<std::string> writes;
        bool frozen[2];
        int build_passes;
    };
    const Case cases[] = {
        {"channel 1", 1, 0, {"W 12 1A 2 00000000"}, {false, true}, 1},
        {"dual input", 1, 1, {"W 07 1A 2 00000000", "W 12 1A 2 00000000"}, {true, true}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.PM_FREEZE[0] = g.PM_FREEZE[1] = 0;
        g.PM_DUAL_INPUT = c.dual_input;
        g.PM_CHANNEL = c.channel;
        Set_Video_Display_Mode(c.channel, 2);
        auto trace = take_trace();
        EXPECT_EQ(writes_before_build(trace), c.writes);
        EXPECT_EQ(g.PM_FREEZE[0] != 0, c.frozen[0]);
        EXPECT_EQ(g.PM_FREEZE[1] != 0, c.frozen[1]);
        EXPECT_EQ(test::count_builds(trace), c.build_passes);
    }
}

TEST_F(WindowLayoutTest, UnfreezeWritesNothingBeforeTheRebuild) {
    g.PM_DUAL_INPUT = 1;
    g.PM_FREEZE[0] = g.PM_FREEZE[1] = 1;
    Set_Video_Display_Mode(0, 0);
    auto trace = take_trace();
    EXPECT_TRUE(writes_before_build(trace).empty());
    EXPECT_EQ(test::count_builds(trace), 2);
    EXPECT_EQ(g.PM_FREEZE[0], 0);
    EXPECT_EQ(g.PM_FREEZE[1], 0);
}

} // namespace
} // namespace c812
