// Mixer alpha programming, the cross-fade and the colour-key setters on the
// simulated board.
#include "app/main_loop.h"
#include "control/alpha_colorkey.h"
#include "core/globals.h"
#include "support/build_marker.h"
#include "support/case_name.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace c812 {
namespace {

using test::kBuildMarker;

constexpr const char* kEnd = "W 00 04 2 00001D49";
constexpr const char* kMixer = "W 00 72 1 00000001";

class AlphaTest : public test::SimFixture {
  protected:
    // The chip is opened and given its defaults without a full start-up. The output is forgotten
    // last, so that take_writes() in a test begins with what the tested operation itself writes.
    void SetUp() override {
        open_chip();
        write_defaults();
        forget_output();
    }
};

// The two alphas and the overlap register are the state before the operation; writes is the
// complete list expected from it, in order. An empty list means that the operation must not touch
// the chip.
struct MixerCase {
    const char* name;
    int alpha0, alpha1, overlap_register;
    std::function<void()> operation;
    std::vector<std::string> writes;
};

void PrintTo(const MixerCase& c, std::ostream* os) {
    *os << c.name;
}

class MixerTest : public AlphaTest, public testing::WithParamInterface<MixerCase> {};

// The whole vector is compared, so an extra, missing or reordered write fails the case as well as
// a wrong value.
TEST_P(MixerTest, WritesTheMixerRegistersInOrder) {
    const MixerCase& c = GetParam();
    g.PM_ALPHA[0] = c.alpha0;
    g.PM_ALPHA[1] = c.alpha1;
    // This goes straight to the chip and does not show up in the expected lines. The standard
    // layer cases need it because they replace one byte of what is there: 0x3344 becomes 0x3312
    // for channel 0 and 0x1244 for channel 1.
    board->chip().write(0x00, 0x7A, 2, static_cast<std::uint32_t>(c.overlap_register));
    c.operation();
    EXPECT_EQ(take_writes(), c.writes);
}

const MixerCase kMixerCases[] = {
    {"Channel2AboveTheTotalLeavesTheOverlap",
     0x20,
     0,
     0,
     [] { Set_CH2_Full_Area_Alpha(80, 64); },
     {kBuildMarker, kMixer, "W 00 76 2 00000020", "W 00 78 2 00005000", kEnd}},
    {"Channel2WithinTheTotal",
     44,
     0,
     0,
     [] { Set_CH2_Full_Area_Alpha(20, 64); },
     {kBuildMarker, kMixer, "W 00 7A 2 0000142C", "W 00 76 2 0000002C", "W 00 78 2 00001400",
      kEnd}},
    {"Channel1",
     0,
     14,
     0,
     [] { Set_CH1_Full_Area_Alpha(50, 64); },
     {kBuildMarker, kMixer, "W 00 7A 2 00000E32", "W 00 76 2 00000032", "W 00 78 2 00000E00",
      kEnd}},
    {"PipLayerOfChannel0",
     0,
     10,
     0,
     [] { Set_PIPMode_Layer_Full_Area_Alpha(0, 30, 40); },
     {kBuildMarker, kMixer, "W 00 7A 2 00000A1E", "W 00 76 2 0000001E", kEnd}},
    {"PipLayerOfChannel1",
     0,
     0,
     0,
     [] { Set_PIPMode_Layer_Full_Area_Alpha(1, 16, 64); },
     {kBuildMarker, kMixer, "W 00 7A 2 00001030", "W 00 78 2 00001000", kEnd}},
    {"PipLayerOfChannel1AboveTheTotal",
     0,
     0,
     0,
     [] { Set_PIPMode_Layer_Full_Area_Alpha(1, 65, 64); },
     {kBuildMarker, kMixer, "W 00 78 2 00004100", kEnd}},
    {"StandardLayerOfChannel0KeepsChannel1sByte",
     0,
     0,
     0x3344,
     [] { Set_STDMode_Layer_Full_Area_Alpha(0, 0x12); },
     {kBuildMarker, kMixer, "W 00 7A 2 00003312", "W 00 76 2 00000012", kEnd}},
    {"StandardLayerOfChannel1KeepsChannel0sByte",
     0,
     0,
     0x3344,
     [] { Set_STDMode_Layer_Full_Area_Alpha(1, 0x12); },
     {kBuildMarker, kMixer, "W 00 7A 2 00001244", "W 00 78 2 00001200", kEnd}},
    {"NotOverlayChannel1",
     0,
     0,
     0,
     [] {
         // The setter for one channel writes both registers, 0x76 and 0x78, so the other channel's
         // stored alpha has to be known before the call.
         g.PM_ALPHA_NOT_OVERLAY[0] = 0;
         Set_CH2_Not_Overlay_Area_Alpha(0x21);
     },
     {"W 00 76 2 00000000", "W 00 78 2 00002100"}},
    {"NotOverlayChannel0",
     0,
     0,
     0,
     [] {
         g.PM_ALPHA_NOT_OVERLAY[1] = 0;
         Set_CH1_Not_Overlay_Area_Alpha(0x1F);
     },
     {"W 00 76 2 0000001F", "W 00 78 2 00000000"}},
    {"OverlayBothBytes",
     0,
     0,
     0,
     [] {
         // With channel 1's stored alpha at 0 the first call writes 0x0005. The second then writes
         // 0x3B05, which shows that the first alpha was kept in the store.
         g.PM_ALPHA_OVERLAY[1] = 0;
         Set_CH1_Overlay_Area_Alpha(0x05);
         Set_CH2_Overlay_Area_Alpha(0x3B);
     },
     {"W 00 7A 2 00000005", "W 00 7A 2 00003B05"}},
    {"OutsideBothWindows",
     0,
     0,
     0,
     [] { Set_Outside_Of_CH1_And_CH2_Area_Alpha(0x40); },
     {"W 00 74 2 00000040"}},
    {"FadeTimeIsStoredOnly", 0, 0, 0, [] { Set_CH1CH2_FadeInFadeOut_Time(10); }, {}},
    {"FadeInAnotherDirectionWritesNothing",
     64,
     0,
     0,
     [] { Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(2, 64, 10); },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Operations, MixerTest, testing::ValuesIn(kMixerCases), test::CaseName{});

// dir is the index of the channel that fades out, out and in are the starting alphas, end is the
// final alpha of the other channel and tenths is the fade time in tenths of a second.
struct FadeCase {
    const char* name;
    int dir, out, in, end, tenths;
    int steps;
    std::int64_t pause_us;
    int first_out; // the faded-out alpha after the first step
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.name;
}

class FadeTest : public AlphaTest, public testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, StepsPausesAndFinalAlphas) {
    const FadeCase& c = GetParam();
    int out = c.dir, in = 1 - c.dir;
    g.PM_ALPHA[out] = c.out;
    g.PM_ALPHA[in] = c.in;
    g.PM_ALPHA_MAX = 255;
    std::int64_t start = clock.now_us();
    Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(c.dir, c.end, c.tenths);
    std::vector<std::string> w = take_writes();
    EXPECT_EQ(test::count_builds(w), c.steps);
    EXPECT_EQ(clock.now_us() - start, c.steps * c.pause_us);
    EXPECT_EQ(g.PM_ALPHA[out], 0);
    EXPECT_EQ(g.PM_ALPHA[in], c.end);
    // The faded-out channel's register, first written by the first step.
    const char* prefix = out == 0 ? "W 00 76 2 " : "W 00 78 2 ";
    auto first = std::find_if(w.begin(), w.end(),
                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(first, w.end());
    int value = std::stoi(first->substr(10), nullptr, 16);
    EXPECT_EQ(out == 0 ? value : value >> 8, c.first_out);
}

// The fade-out step is out / end, raised by one when the remainder is above four: 130 / 64 leaves
// 2 and steps by 2 to 128, but 133 / 64 leaves 5 and steps by 3 to 130. It is at least 1, as 10
// over 16 steps shows. The steps need not land on zero by themselves: 64 less five unit steps is
// 59, yet the final alpha must be 0.
const FadeCase kFades[] = {
    // (10 x 100000 - 45 x 64) / 64 us after each of 64 steps: about one second.
    {"OneSecondToSixtyFour", 0, 64, 0, 64, 10, 64, 15580, 63},
    {"LargeStartStepsByTwo", 0, 130, 0, 64, 10, 64, 15580, 128},
    {"RemainderAboveFourStepsUp", 0, 133, 0, 64, 10, 64, 15580, 130},
    {"ReverseDirection", 1, 40, 0, 32, 5, 32, 15580, 38},
    {"FadedInAheadStepsByOne", 0, 10, 20, 16, 2, 16, 12455, 9},
    {"NoTimeUnpausedUnitSteps", 0, 64, 0, 5, 0, 5, 0, 63},
    {"NoEndIsOneStep", 0, 64, 0, 0, 10, 1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, FadeTest, testing::ValuesIn(kFades), test::CaseName{});

using ColorKeyTest = test::StartedFixture;

// Each setter is expected to give a count of 1 again, so builds() has to count from its previous
// call and must be read after every setter.
TEST_F(ColorKeyTest, EverySetterStoresAndRebuildsOnce) {
    Set_ColorKeyOnOff(0, 1, 1);
    EXPECT_EQ(builds(), 1);
    EXPECT_EQ(board->chip().stored(0x00, 0x6A) & 0x01, 1);
    Set_ColorKeyRed(0, 0x35, 0xC7);
    EXPECT_EQ(builds(), 1);
    // The register packs the high nibbles of both limits, the upper limit first: 0x35 and 0xC7
    // give 0xC3. The low nibbles are dropped.
    EXPECT_EQ(board->chip().stored(0x00, 0x6B), 0xC3);
    Set_ColorKeyGreen(1, 0x10, 0x20);
    EXPECT_EQ(builds(), 1);
    EXPECT_EQ(board->chip().stored(0x00, 0x6C), 0x21);
    Set_ColorKeyBlue(0, 0xF0, 0xFF);
    EXPECT_EQ(builds(), 1);
    EXPECT_EQ(board->chip().stored(0x00, 0x6D), 0xFF);
    Set_ColorKeyAlpha(0, 20);
    EXPECT_EQ(builds(), 1);
    EXPECT_EQ(board->chip().stored(0x00, 0x70), 44); // inside: 64 - alpha
    EXPECT_EQ(g.PM_COLOR_KEY_IN_OUT_SIDE, 1);
}

TEST_F(ColorKeyTest, FullAreaAlphaClearsTheKeyUntilTheNextBuild) {
    Set_ColorKeyOnOff(0, 1, 1);
    EXPECT_EQ(board->chip().stored(0x00, 0x72) & 0x0C, 0x08);
    Set_CH1_Full_Area_Alpha(32, 64);
    // The mixer update writes the whole register as 1, which clears the key bits 0x0C. The key
    // settings remain stored, so the rebuild made by the next key setter brings 0x08 back.
    EXPECT_EQ(board->chip().stored(0x00, 0x72), 1);
    Set_ColorKeyAlpha(0, 10);
    EXPECT_EQ(board->chip().stored(0x00, 0x72) & 0x0C, 0x08);
}

} // namespace
} // namespace c812
