// The long frames through the whole host-link path, on a started board.
#include "hostlink/long_frames.h"

#include "app/main_loop.h"
#include "color/clrm_table.h"
#include "color/clrm_warp.h"
#include "color/six_axis_table.h"
#include "core/globals.h"
#include "hostlink/framing.h"
#include "support/build_marker.h"
#include "support/host_frames.h"
#include "support/long_frame.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace c812::test {
namespace {

using ::testing::HasSubstr;

// Fast sync fields from byte 8 on, in frame order, with the value each test
// frame carries and the value stored.
struct FastSyncField {
    // Each setting is an array of two ints, one per channel, so a test reads it as
    // (g.*setting)[channel].
    int (ParamStore::*setting)[2];
    // A field travels as 16 bits. Signed settings come back extended, 0xFFF6 as -10, while
    // PM_OWIN_HST keeps 0xFFFF as 65535, so the two columns differ only for negative values.
    int sent, stored;
};

// The row order is the frame layout: row n sits at byte 8 + 2 * n. PM_FLIP_90DEGREE is row 34,
// byte 76, and PM_IPEN row 36, byte 80; the rotation test below uses these two offsets directly,
// so moving a row breaks it.
const FastSyncField kFastSyncFields[] = {
    {&ParamStore::PM_IWIN_HST, 8, 8},
    {&ParamStore::PM_IWIN_VST, 4, 4},
    {&ParamStore::PM_IWIN_HW, 1280, 1280},
    {&ParamStore::PM_IWIN_VW, 720, 720},
    {&ParamStore::PM_OWIN_HST, 0xFFFF, 65535},
    {&ParamStore::PM_OWIN_VST, 40, 40},
    {&ParamStore::PM_OWIN_HW, 960, 960},
    {&ParamStore::PM_OWIN_VW, 540, 540},
    {&ParamStore::PM_IFORMAT, 1, 1},
    {&ParamStore::PM_BRIGHT_R, 0xFFF6, -10},
    {&ParamStore::PM_BRIGHT_G, 5, 5},
    {&ParamStore::PM_BRIGHT_B, 0xFFFE, -2},
    {&ParamStore::PM_CONTRAST_R, 90, 90},
    {&ParamStore::PM_CONTRAST_G, 95, 95},
    {&ParamStore::PM_CONTRAST_B, 110, 110},
    {&ParamStore::PM_COLOR_Y, 101, 101},
    {&ParamStore::PM_COLOR_U, 102, 102},
    {&ParamStore::PM_COLOR_V, 103, 103},
    {&ParamStore::PM_HUE, 0xFFFF, -1},
    {&ParamStore::PM_CTEMP, 2, 2},
    {&ParamStore::PM_CLRM1, 5, 5},
    {&ParamStore::PM_CLRM2, 0, 0},
    {&ParamStore::PM_CLRM3, 7, 7},
    {&ParamStore::PM_GAMMA, 3, 3},
    {&ParamStore::PM_HSHARP, 0xFFFD, -3},
    {&ParamStore::PM_VSHARP, 4, 4},
    {&ParamStore::PM_HNR, 1, 1},
    {&ParamStore::PM_VNR, 2, 2},
    {&ParamStore::PM_TNR, 3, 3},
    {&ParamStore::PM_BNR, 1, 1},
    {&ParamStore::PM_MNR, 2, 2},
    {&ParamStore::PM_COMB, 1, 1},
    {&ParamStore::PM_UPSIDEDOWN, 1, 1},
    {&ParamStore::PM_FLIP, 0, 0},
    {&ParamStore::PM_FLIP_90DEGREE, 0, 0},
    {&ParamStore::PM_COLOR_INVERT, 1, 1},
    {&ParamStore::PM_IPEN, 1, 1},
    {&ParamStore::PM_IP_DELAY, 2, 2},
    {&ParamStore::PM_22PD, 1, 1},
    {&ParamStore::PM_22PDSQTH, 6, 6},
    {&ParamStore::PM_23PD, 1, 1},
    {&ParamStore::PM_23PDSQTH, 7, 7},
    {&ParamStore::PM_MVFLT, 2, 2},
    {&ParamStore::PM_DIAG, 1, 1},
    {&ParamStore::PM_24SF, 1, 1},
};

// The 45 table rows take bytes 8 to 97 and so fill the 98-byte frame exactly. A row added to the
// table needs two more bytes in the length given here.
LongFrame fast_sync(int channel) {
    LongFrame f(0xF1, 98);
    f.byte(7, channel);
    int j = 8;
    for (const FastSyncField& field : kFastSyncFields) {
        f.word(j, field.sent);
        j += 2;
    }
    return f;
}

// Seven words from byte 8 to byte 21 fill the 22 bytes: horizontal and vertical start, active
// width and height, the two totals, then the sync polarity.
LongFrame input_sync(int channel) {
    return LongFrame(0xF2, 22)
        .byte(7, channel)
        .word(8, 260)
        .word(10, 25)
        .word(12, 1280)
        .word(14, 720)
        .word(16, 1650)
        .word(18, 750)
        .word(20, 1);
}

// Neutral six-axis settings: gains 100, shifts 0, values 100, rings 100.
LongFrame block_write(int channel) {
    // Unlike the sync frames, this one has its channel in byte 4. Gains are words from byte 7,
    // shifts words from byte 19, values single bytes from byte 31, the interpolation mode byte 37,
    // rings bytes 38 to 45 and the ring switch byte 46. Byte 3 is the function; the tests set it
    // to 1 for a frame that merely selects the channel.
    LongFrame f(0xF0, 47);
    f.byte(4, channel);
    for (int k = 0; k < 6; ++k) {
        f.word(7 + 2 * k, 100);
        f.byte(31 + k, 100);
    }
    for (int j = 0; j < 8; ++j)
        f.byte(38 + j, 100);
    return f;
}

// Starts the board completely and then drops the start-up output, so that the counts in the tests
// cover just what the frame under test caused.
class LongFrameTest : public SimFixture {
  protected:
    void SetUp() override {
        start_up();
        forget_output();
    }
    // Sends one line and runs it through the intake.
    std::vector<std::string> run(const std::string& line) {
        // The returned trace holds the bus and chip traffic; the printed text stays in the console
        // until a test takes it.
        console.send(line);
        Communicate_Device_RW();
        return take_trace();
    }
    static long count(const std::vector<std::string>& trace, const std::string& line) {
        return std::count(trace.begin(), trace.end(), line);
    }
    // Empties the console before the frame goes in, so an acknowledgement left by an earlier frame
    // cannot end up in front of the reply.
    std::string query(const std::string& frame) {
        console.take_out();
        run(frame);
        return console.take_out();
    }
};

TEST_F(LongFrameTest, BlockWriteOfNeutralSettingsGivesTheIdentityTable) {
    // The settings interleave the channels: setting k of channel c is at 2 * k + c, so this is
    // gain 3 of channel 1.
    g.ColorCorrectionSetting_II.saturation_gain[2 * 3 + 1] = 2.5; // replaced by the frame
    auto trace = run(block_write(1).line());
    EXPECT_EQ(console.take_out(), kAck);
    EXPECT_EQ(g.PM_CHANNEL, 1);
    // The frame sends hundredths, so 100 must be stored as exactly 1.0. Shifts, mode and ring
    // switch stay zero, and the comparison covers both channels because their values share the
    // arrays.
    ColorCorrectionSettings defaults{};
    std::fill(std::begin(defaults.saturation_gain), std::end(defaults.saturation_gain), 1.0);
    std::fill(std::begin(defaults.value_factor), std::end(defaults.value_factor), 1.0);
    std::fill(std::begin(defaults.ring), std::end(defaults.ring), 1.0);
    EXPECT_EQ(std::memcmp(&g.ColorCorrectionSetting_II, &defaults, sizeof defaults), 0);
    const auto& table = board->chip().chroma_table(1);
    EXPECT_EQ(table[0], 0x40000000u) << "bytes 00 00 00 40";
    for (int i = 0; i < kChromaTableEntries; ++i) {
        // The column times 16 goes into the low ten bits, the row times 16 into the next ten and
        // the neutral gain 1024 above them. Entry 66 is row 1, column 2: 32 + (16 << 10) + (1024
        // << 20) = 0x40004020.
        std::uint32_t identity = ((i % 64) * 16) | ((i / 64) * 16) << 10 | 1024u << 20;
        ASSERT_EQ(table[i], identity) << i;
    }
    EXPECT_EQ(count(trace, "W 10 4B 1 00000005"), 1) << "one table write";
    EXPECT_EQ(board->chip().chroma_table(0)[0], 0u) << "channel 0 keeps its table";
}

TEST_F(LongFrameTest, BlockWriteCarriesEachSettingToItsChannel) {
    LongFrame f = block_write(0);
    // One element of each group is changed, at a different index each time, so a wrong offset or a
    // mixed-up group shows: byte 11 is gain 2, byte 27 shift 4, byte 36 value 5, byte 37 the mode,
    // bytes 38 and 45 rings 0 and 7, byte 46 the ring switch. Gains, values and rings are divided
    // by 100, the shift is not: 150 gives 1.5, 0xFFF6 gives -10.
    f.word(7 + 2 * 2, 150).word(19 + 2 * 4, 0xFFF6).byte(31 + 5, 80).byte(37, 1);
    f.byte(38, 0).byte(38 + 7, 120).byte(46, 1);
    run(f.line());
    const ColorCorrectionSettings& cc = g.ColorCorrectionSetting_II;
    EXPECT_EQ(cc.saturation_gain[2 * 2], 1.5);
    EXPECT_EQ(cc.hue_shift[2 * 4], -10);
    EXPECT_EQ(cc.value_factor[2 * 5], 0.8);
    EXPECT_EQ(cc.interpolation_mode[0], 1);
    EXPECT_EQ(cc.ring[0], 0.0);
    EXPECT_EQ(cc.ring[2 * 7], 1.2);
    EXPECT_EQ(cc.ring_off[0], 1);
    EXPECT_EQ(cc.saturation_gain[2 * 2 + 1], 1.0) << "channel 1 untouched";
    const auto& table = board->chip().chroma_table(0);
    // The expected table is computed from the settings just stored, so this loop proves that they
    // reach the chip, not that the colour formula is right.
    SixAxisSettings s = six_axis_settings(cc, 0);
    for (int i = 0; i < kChromaTableEntries; ++i)
        ASSERT_EQ(table[i], uvlut_entry(s, i / 64, i % 64)) << i;
}

// With byte 3 set, the rest of the frame is ignored although it carries a full set of settings.
TEST_F(LongFrameTest, BlockWriteWithAFunctionOnlySelectsTheChannel) {
    auto trace = run(block_write(1).byte(3, 1).line());
    EXPECT_EQ(g.PM_CHANNEL, 1);
    EXPECT_EQ(count(trace, "W 10 4B 1 00000002"), 0);
}

TEST_F(LongFrameTest, BlockWriteDropsAMemoryColourUpdateInProgress) {
    g.PM_CLRM1[0] = 40;
    // Starts a memory-colour update that continue_clrm() would carry on in later passes. It has to
    // be pending before the frame arrives, or the test would show nothing.
    clrm_window_update(0, kClrmBlueWindow);
    run(block_write(0).line());
    for (int pass = 0; pass < 40; ++pass)
        continue_clrm();
    // Entry at row 20, column 40. Its top bits must still hold the neutral 1024 after the 40
    // passes.
    EXPECT_EQ(board->chip().chroma_table(0)[20 * 64 + 40] >> 20, 1024u)
        << "no memory-colour row over the six-axis table";
}

TEST_F(LongFrameTest, FastSyncSetsEveryFieldAndRebuildsOnce) {
    std::string line = fast_sync(1).line();
    ASSERT_EQ(line.size(), 205u + 1);
    auto trace = run(line);
    EXPECT_EQ(console.take_out(), kAck);
    EXPECT_EQ(g.PM_CHANNEL, 1);
    for (const FastSyncField& field : kFastSyncFields)
        EXPECT_EQ((g.*field.setting)[1], field.stored) << &field - kFastSyncFields;
    EXPECT_EQ(count_builds(trace), 1);
    EXPECT_EQ(g.PM_HUE[0], 0) << "channel 0 untouched";
    // Queries read them back.
    EXPECT_EQ(query(frame(0x80, 7)), reply(1, 0xFF, 0xFF, 0));
    EXPECT_EQ(query(frame(0x80, 15)), reply(1, 0xFD, 0xFF, 0));
    EXPECT_EQ(query(frame(0x7A, 17)), reply(1, 1, 0, 0));
    EXPECT_EQ(query(frame(0x80, 11, 2)), reply(1, 2, 7, 0));
}

TEST_F(LongFrameTest, FastSyncRotationOrDeinterlacerOffMakesTheInputProgressive) {
    struct Case {
        const char* name;
        int ipen, rotation;
        int scan_mode;
    };
    const Case cases[] = {
        {"deinterlacer on", 1, 0, 1},
        {"deinterlacer on, rotated", 1, 1, 0},
        {"deinterlacer off", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the globals carry over from one frame to the next. The
        // expected 1 in the first case is this value; rotation or a switched-off deinterlacer
        // gives 0 instead.
        g.SCAN_MODE_Backup[0] = 1;
        run(fast_sync(0).word(80, c.ipen).word(76, c.rotation).line());
        EXPECT_EQ(g.PI_SCAN_MODE[0], c.scan_mode);
    }
}

TEST_F(LongFrameTest, FastSyncInDualInputGivesTheOtherChannelTheSharpness) {
    g.PM_DUAL_INPUT = 1;
    // The frame names channel 0, yet with dual input its two sharpness values must land in channel
    // 1 as well.
    run(fast_sync(0).line());
    EXPECT_EQ(g.PM_HSHARP[1], -3);
    EXPECT_EQ(g.PM_VSHARP[1], 4);
}

TEST_F(LongFrameTest, FastSyncAmountsReachTheMemoryColourTable) {
    for (bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual input: both channels" : "one channel");
        g.PM_DUAL_INPUT = dual;
        run(fast_sync(1).line());
        for (int pass = 0; pass < 200 && continue_clrm(); ++pass) {
        }
        ClrmRegions regions = clrm_regions(5, 0, 7);
        for (int c = dual ? 0 : 1; c < 2; ++c) {
            const auto& table = board->chip().chroma_table(c);
            for (int i = 0; i < kChromaTableEntries; ++i)
                ASSERT_EQ(table[i], clrm_entry(regions, i / 64, i % 64)) << c << " " << i;
        }
    }
}

TEST_F(LongFrameTest, InputSyncSetsTheInputTimingAndRebuildsOnce) {
    std::string line = input_sync(0).line();
    ASSERT_EQ(line.size(), 53u + 1);
    g.SCAN_MODE_Backup[0] = g.PI_SCAN_MODE[0] = 1;
    auto trace = run(line);
    EXPECT_EQ(console.take_out(), kAck);
    EXPECT_EQ(g.PI_ACT_HST[0], 260);
    EXPECT_EQ(g.PI_ACT_VST[0], 25);
    EXPECT_EQ(g.PI_ACT_HW[0], 1280);
    EXPECT_EQ(g.PI_ACT_VW[0], 720);
    EXPECT_EQ(g.PI_HTOTAL[0], 1650);
    EXPECT_EQ(g.PI_VTOTAL[0], 750);
    EXPECT_EQ(g.PI_SYNC_HV_POL[0], 1);
    EXPECT_EQ(g.PI_SCAN_MODE[0], 0);
    EXPECT_EQ(g.SCAN_MODE_Backup[0], 0);
    EXPECT_EQ(count_builds(trace), 1);
    EXPECT_EQ(count(trace, "W 08 62 1 000000A1"), 0) << "no measurement outside dual input";
}

TEST_F(LongFrameTest, InputSyncInDualInputMeasuresWhereThePictureStarts) {
    g.PM_DUAL_INPUT = 1;
    g.PI_SCAN_MODE[0] = g.SCAN_MODE_Backup[0] = 1;
    // The frame claims a picture start of 100 and 10. The measured 260 and 25 must replace these,
    // so the test would notice if the sent values were kept.
    auto trace = run(input_sync(1).word(8, 100).word(10, 10).line());
    // Channel 1 carries 1280x720p60 (first active pixel 260, line 25).
    EXPECT_EQ(g.PI_ACT_HST[1], 260);
    EXPECT_EQ(g.PI_ACT_VST[1], 25);
    // The frame is for channel 1, but in dual input the polarity and the scan mode are expected in
    // channel 0 too.
    EXPECT_EQ(g.PI_SYNC_HV_POL[0], 1);
    EXPECT_EQ(g.PI_SCAN_MODE[0], 0);
    EXPECT_EQ(g.SCAN_MODE_Backup[0], 0);
    // The measurement is started by two writes to one register, 81 hex and directly after it A1
    // hex, which adds bit 5. Another write between them fails the test.
    auto start = std::find(trace.begin(), trace.end(), "W 13 62 1 00000081");
    ASSERT_NE(start, trace.end());
    EXPECT_EQ(*(start + 1), "W 13 62 1 000000A1");
}

TEST_F(LongFrameTest, InputSyncMeasurementWaitsAreBounded) {
    g.PM_DUAL_INPUT = 1;
    board->set_input(1, std::nullopt); // no signal: the measurement never finishes
    std::int64_t before = clock.now_us();
    run(input_sync(1).line());
    EXPECT_EQ(console.take_out(), kAck);
    // The simulated clock counts microseconds, so waiting may take one second at most.
    EXPECT_LE(clock.now_us() - before, 1000000);
}

// A frame that names no channel, or whose line was cut, changes nothing and
// says why; the host still gets its acknowledgement.
TEST_F(LongFrameTest, RefusedFramesChangeNothing) {
    struct Case {
        const char* name;
        std::string line;
        const char* message;
    };
    // Expected lengths follow from 9 + 2 * bytes: 103 for 47 bytes, 205 for 98 and 53 for 22. A
    // cut by a single character is refused, and 25 characters are what an eight-byte frame would
    // have. The channel is checked even when the frame would merely select it.
    const Case cases[] = {
        {"block write for channel 2", block_write(2).line(),
         "Task_BlockWrite: no channel 2, nothing changed\n"},
        {"block write cut", block_write(1).line(102),
         "Task_BlockWrite: line of 102 characters, 103 expected, nothing changed\n"},
        {"channel selection for channel 9", block_write(9).byte(3, 1).line(),
         "Task_BlockWrite: no channel 9, nothing changed\n"},
        {"fast sync for channel 255", fast_sync(255).line(),
         "Task_Fast_Sync: no channel 255, nothing changed\n"},
        {"fast sync cut", fast_sync(1).line(120),
         "Task_Fast_Sync: line of 120 characters, 205 expected, nothing changed\n"},
        {"fast sync of an eight-byte frame", fast_sync(1).line(25),
         "Task_Fast_Sync: line of 25 characters, 205 expected, nothing changed\n"},
        {"input sync for channel 2", input_sync(2).line(),
         "Task_Fast_Sync_Input_Param: no channel 2, nothing changed\n"},
        {"input sync cut", input_sync(0).line(52),
         "Task_Fast_Sync_Input_Param: line of 52 characters, 53 expected, nothing changed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a change is blamed on the frame that made it.
        const Globals before = g;
        auto trace = run(c.line);
        EXPECT_EQ(console.take_out(), std::string(c.message) + kAck);
        // Chip writes begin with "W " in the trace; a refused frame may cause none.
        EXPECT_TRUE(std::none_of(trace.begin(), trace.end(),
                                 [](const std::string& l) { return l.starts_with("W "); }));
        // The casts pick the ParamStore and SystemParams parts out of the globals, which are then
        // compared byte by byte.
        EXPECT_EQ(std::memcmp(static_cast<const ParamStore*>(&g),
                              static_cast<const ParamStore*>(&before), sizeof(ParamStore)),
                  0);
        EXPECT_EQ(std::memcmp(static_cast<const SystemParams*>(&g),
                              static_cast<const SystemParams*>(&before), sizeof(SystemParams)),
                  0);
    }
}

} // namespace
} // namespace c812::test
