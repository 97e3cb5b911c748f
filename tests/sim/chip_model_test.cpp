#include "sim/chip_model.h"
#include "sim/sim_clock.h"

#include "support/case_name.h"
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

namespace c812::sim {
namespace {

// The sync widths are the same for every signal built here; the tests vary the totals, active
// area, rate and polarity.
VideoTiming make_timing(int htotal, int vtotal, int width, int height, int hstart, int vstart,
                        double rate, bool interlaced, bool hpos, bool vpos) {
    VideoTiming t{};
    t.htotal = htotal;
    t.vtotal = vtotal;
    t.width = width;
    t.height = height;
    t.hstart = hstart;
    t.vstart = vstart;
    t.hsync_width = 44;
    t.vsync_width = 5;
    t.rate = rate;
    t.interlaced = interlaced;
    t.hsync_positive = hpos;
    t.vsync_positive = vpos;
    return t;
}

const VideoTiming k1080p60 = make_timing(2200, 1125, 1920, 1080, 192, 41, 60.0, false, true, true);
const VideoTiming k1080i50 = make_timing(2640, 1125, 1920, 1080, 192, 20, 50.0, true, true, true);
const VideoTiming k480p = make_timing(858, 525, 720, 480, 122, 36, 59.94, false, false, false);

class ChipModelTest : public ::testing::Test {
  protected:
    ManualClock clock;
    ChipModel chip{clock, {k1080p60, k480p, std::nullopt, std::nullopt}};
};

// The lowest register holds the least significant byte, so 0x11223344 at 0x10 puts 0x44 there and
// 0x11 at 0x13. A later one-byte write replaces its own byte and leaves its neighbours.
TEST_F(ChipModelTest, TransfersCoverConsecutiveRegistersLeastSignificantFirst) {
    chip.write(0x05, 0x10, 4, 0x11223344);
    EXPECT_EQ(chip.stored(0x05, 0x10), 0x44);
    EXPECT_EQ(chip.stored(0x05, 0x13), 0x11);
    EXPECT_EQ(chip.read(0x05, 0x10, 3), 0x223344u);
    EXPECT_EQ(chip.read(0x05, 0x12, 1), 0x22u);
    chip.write(0x05, 0x11, 1, 0xAB);
    EXPECT_EQ(chip.read(0x05, 0x10, 4), 0x1122AB44u);
    // Banks are separate.
    EXPECT_EQ(chip.read(0x06, 0x10, 4), 0u);
}

// Register 0 is shared by the banks, so a selection works from whichever bank is addressed, and
// reading it gives the current bank.
TEST_F(ChipModelTest, RegisterZeroOfAnyBankSelectsTheBank) {
    EXPECT_EQ(chip.selected_bank(), 0);
    chip.write(0x00, 0x00, 1, 0x17);
    EXPECT_EQ(chip.selected_bank(), 0x17);
    chip.write(0x17, 0x00, 1, 0x1A);
    EXPECT_EQ(chip.selected_bank(), 0x1A);
    EXPECT_EQ(chip.read(0x03, 0x00, 1), 0x1Au);
}

TEST_F(ChipModelTest, InputChangeBitsPerChannelAndTheirClear) {
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0u) << "no change bit at power-up";
    chip.set_input(0, std::nullopt);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0x50u);
    chip.set_input(1, k1080i50);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0xF0u);
    chip.set_input(2, k1080i50); // feeds no channel
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0xF0u);
    // A write to 0x78 clears the bits that are set in the value and leaves the others: 0xF0
    // without 0x40 is 0xB0.
    chip.write(0x17, 0x78, 4, 0x40);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0xB0u);
    chip.write(0x17, 0x78, 4, 0x20);
    chip.write(0x17, 0x78, 4, 0x80);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0x10u);
}

// Frames start about every 16,667 µs. Arming happens at 51,001, inside the frame that began near
// 50,000. At 65,668 the bit is still clear, and at 67,668 the start near 66,667 has passed, so it
// is set.
TEST_F(ChipModelTest, OutputFrameBitRisesAtTheFrameAfterArming) {
    const std::int64_t frame = 16'667; // first frame start after 0, rounded up
    clock.advance(frame * 3);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4) & 0x04, 0u) << "not armed";
    clock.advance(1000);
    // Bit 2 of the value, contained in 0xF4, arms the frame bit. The same write also clears a
    // frame bit that is already set, as the re-arming below shows.
    chip.write(0x17, 0x74, 4, 0xF4);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4) & 0x04, 0u);
    clock.advance(frame - 2000); // still inside the frame it was armed in
    EXPECT_EQ(chip.read(0x17, 0x7C, 4) & 0x04, 0u);
    clock.advance(2000);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0x04u);
    // Reading the status does not acknowledge it.
    EXPECT_EQ(chip.read(0x17, 0x7C, 4), 0x04u) << "stays set until re-armed";
    chip.write(0x17, 0x74, 4, 0xF4);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4) & 0x04, 0u);
    chip.write(0x17, 0x74, 4, 0);
    clock.advance(frame * 2);
    EXPECT_EQ(chip.read(0x17, 0x7C, 4) & 0x04, 0u) << "disarmed by a write without bit 2";
}

struct MeasurementCase {
    int channel;
    int line_length_reg;
    int line_count_reg;
};

// Adds the parameter interface to the existing fixture. TestWithParam would bring in a second
// ::testing::Test base beside the one from ChipModelTest.
class MeasurementTest : public ChipModelTest,
                        public ::testing::WithParamInterface<MeasurementCase> {};

TEST_P(MeasurementTest, NormalAndMasterClockModeFollowTheChannelsSignal) {
    const MeasurementCase& c = GetParam();
    // Must match the signals the fixture puts on the two channels.
    const VideoTiming& t = c.channel == 0 ? k1080p60 : k480p;
    EXPECT_EQ(chip.read(0x1A, c.line_length_reg, 2), static_cast<std::uint32_t>(t.htotal));
    EXPECT_EQ(chip.read(0x1A, c.line_count_reg, 2), static_cast<std::uint32_t>(counted_lines(t)));
    // Bit 15 switches the line length from pixels per line to periods of the master clock; the
    // line count is the same in both modes. Expected values come from the model's own helpers, so
    // this checks which signal and mode each register follows, not the arithmetic.
    chip.write(0x00, 0x04, 2, 0x8000);
    EXPECT_EQ(chip.read(0x1A, c.line_length_reg, 2),
              static_cast<std::uint32_t>(counted_line_period(t, kMasterClockHz)));
    EXPECT_EQ(chip.read(0x1A, c.line_count_reg, 2), static_cast<std::uint32_t>(counted_lines(t)));
    chip.write(0x00, 0x04, 2, 0);
    EXPECT_EQ(chip.read(0x1A, c.line_length_reg, 2), static_cast<std::uint32_t>(t.htotal));

    chip.set_input(c.channel, std::nullopt);
    EXPECT_EQ(chip.read(0x1A, c.line_length_reg, 2), 0u);
    EXPECT_EQ(chip.read(0x1A, c.line_count_reg, 2), 0u);
}

INSTANTIATE_TEST_SUITE_P(Channels, MeasurementTest,
                         ::testing::Values(MeasurementCase{0, 0x08, 0x0A},
                                           MeasurementCase{1, 0x0E, 0x10}),
                         [](const auto& info) {
                             return "Channel" + test::name_number(info.param.channel);
                         });

// Field counting must give fewer lines than the frame's 1125, which the last check makes sure of
// independently of the register.
TEST_F(ChipModelTest, InterlacedSignalReportsLinesPerField) {
    chip.set_input(0, k1080i50);
    EXPECT_EQ(chip.read(0x1A, 0x0A, 2), static_cast<std::uint32_t>(counted_lines(k1080i50)));
    EXPECT_LT(counted_lines(k1080i50), 1125);
}

// The program's polarity detection: levels without inversion, then with both
// inversion bits, each level counting as high above 2.
int polarity_code(ChipModel& chip, int channel) {
    int sync_control_bank = channel == 0 ? 0x07 : 0x12;
    int a = channel == 0 ? 0x14 : 0x18;
    int b = a + 2;
    auto high = [&](int reg) { return chip.read(0x1A, reg, 2) > 2 ? 1 : 0; };
    chip.write(sync_control_bank, 0x09, 1, 0);
    int code = 8 * high(a) + 4 * high(b);
    chip.write(sync_control_bank, 0x09, 1, 0x18);
    return code + 2 * high(a) + high(b);
}

struct PolarityCase {
    bool hpos, vpos;
    int code;
};

class SyncLevelTest : public ChipModelTest, public ::testing::WithParamInterface<PolarityCase> {};

// The four polarities give four different codes, and both channels must agree on each.
TEST_P(SyncLevelTest, LevelsFollowTheSyncsAsSeenAfterInversion) {
    const PolarityCase& p = GetParam();
    for (int channel : {0, 1}) {
        VideoTiming t = k1080p60;
        t.hsync_positive = p.hpos;
        t.vsync_positive = p.vpos;
        chip.set_input(channel, t);
        EXPECT_EQ(polarity_code(chip, channel), p.code) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Polarities, SyncLevelTest,
                         ::testing::Values(PolarityCase{true, true, 12},
                                           PolarityCase{false, false, 3},
                                           PolarityCase{true, false, 9},
                                           PolarityCase{false, true, 6}),
                         [](const auto& info) {
                             return std::string(info.param.hpos ? "HPositive" : "HNegative") +
                                    (info.param.vpos ? "VPositive" : "VNegative");
                         });

TEST_F(ChipModelTest, EachChannelHasItsOwnInversionBits) {
    // Channel 0 carries positive syncs, channel 1 negative ones.
    chip.write(0x12, 0x09, 1, 0x08); // channel 1 inverts H only
    // Channel 1's negative H reads high once inverted, while its V, not inverted, stays at zero.
    // Channel 0 must not react to this write.
    EXPECT_GT(chip.read(0x1A, 0x18, 2), 2u);
    EXPECT_EQ(chip.read(0x1A, 0x1A, 2), 0u);
    EXPECT_GT(chip.read(0x1A, 0x14, 2), 2u);
    EXPECT_GT(chip.read(0x1A, 0x16, 2), 2u);
    chip.write(0x07, 0x09, 1, 0x10); // channel 0 inverts V only
    EXPECT_GT(chip.read(0x1A, 0x14, 2), 2u);
    EXPECT_EQ(chip.read(0x1A, 0x16, 2), 0u);
    EXPECT_GT(chip.read(0x1A, 0x18, 2), 2u);
}

// With no signal there is nothing to invert: both settings read zero. The polarity code would then
// be 0, which none of the four real polarities gives.
TEST_F(ChipModelTest, NoSignalGivesNoSyncLevels) {
    chip.set_input(0, std::nullopt);
    for (std::uint8_t inversion : {0x00, 0x18}) {
        chip.write(0x07, 0x09, 1, inversion);
        EXPECT_EQ(chip.read(0x1A, 0x14, 2), 0u);
        EXPECT_EQ(chip.read(0x1A, 0x16, 2), 0u);
    }
}

struct ActiveAreaCase {
    int channel;
    int control_bank;
    int state_reg;
    int first_pixel_reg;
};

class ActiveAreaTest : public ChipModelTest,
                       public ::testing::WithParamInterface<ActiveAreaCase> {};

TEST_P(ActiveAreaTest, StartBusyMeasuringDoneAndResults) {
    const ActiveAreaCase& c = GetParam();
    const VideoTiming& t = c.channel == 0 ? k1080p60 : k480p;
    EXPECT_EQ(chip.read(0x1A, c.state_reg, 1), 0u) << "idle before a start";
    chip.write(c.control_bank, 0x62, 1, 0x81);
    // Bit 0x20 is the sole difference from the previous write and requests the measurement. It
    // reads back as set twice and then drops, leaving 0x81.
    chip.write(c.control_bank, 0x62, 1, 0xA1);
    EXPECT_EQ(chip.read(c.control_bank, 0x62, 1), 0xA1u);
    EXPECT_EQ(chip.read(c.control_bank, 0x62, 1), 0xA1u);
    EXPECT_EQ(chip.read(c.control_bank, 0x62, 1), 0x81u);
    // Reported as measuring for two reads, then as done. No time passes in between; the reads
    // alone move the state on.
    EXPECT_EQ(chip.read(0x1A, c.state_reg, 1), 1u);
    EXPECT_EQ(chip.read(0x1A, c.state_reg, 1), 1u);
    EXPECT_EQ(chip.read(0x1A, c.state_reg, 1), 2u);
    // The results lie slightly before the signal's own start values. For channel 0 they are 192 -
    // 12 = 180 and 41 - 1 = 40.
    EXPECT_EQ(chip.read(0x1A, c.first_pixel_reg, 2), static_cast<std::uint32_t>(t.hstart - 12));
    EXPECT_EQ(chip.read(0x1A, c.first_pixel_reg + 2, 2), static_cast<std::uint32_t>(t.vstart - 1));
}

TEST_P(ActiveAreaTest, NeverDoneWithoutASignal) {
    const ActiveAreaCase& c = GetParam();
    chip.set_input(c.channel, std::nullopt);
    chip.write(c.control_bank, 0x62, 1, 0xA1);
    // Ten reads are well beyond the two that suffice when a signal is present.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(chip.read(0x1A, c.state_reg, 1), 1u);
    EXPECT_EQ(chip.read(0x1A, c.first_pixel_reg, 2), 0u);
    // The start request is still pending, so the new signal completes it without another control
    // write.
    chip.set_input(c.channel, k1080p60);
    EXPECT_EQ(chip.read(0x1A, c.state_reg, 1), 2u) << "done once the signal is there";
}

INSTANTIATE_TEST_SUITE_P(Channels, ActiveAreaTest,
                         ::testing::Values(ActiveAreaCase{0, 0x08, 0x21, 0x24},
                                           ActiveAreaCase{1, 0x13, 0x2D, 0x30}),
                         [](const auto& info) {
                             return "Channel" + test::name_number(info.param.channel);
                         });

// Both the state register and the control register of channel 1 must stay at zero.
TEST_F(ChipModelTest, StartingOneChannelsMeasurementLeavesTheOtherIdle) {
    chip.write(0x08, 0x62, 1, 0xA1);
    EXPECT_EQ(chip.read(0x1A, 0x2D, 1), 0u);
    EXPECT_EQ(chip.read(0x13, 0x62, 1), 0u);
}

struct FurtherInputCase {
    const char* name;
    int port;
    std::optional<VideoTiming> signal;
    std::uint32_t select;   // bank 0x18 reg 0x4A
    std::uint32_t presence; // bank 0x18 reg 0x0A, 2 bytes
    std::uint32_t format;   // bank 0x18 reg 0x08, 1 byte
};

TEST_F(ChipModelTest, FurtherInputStatusFollowsTheRoutedFurtherInput) {
    const FurtherInputCase cases[] = {
        {"nothing on port 2", 2, std::nullopt, 0, 0, 0},
        {"50 Hz on port 2", 2, k1080i50, 0, 0x02, 0x01},
        {"60 Hz on port 2", 2, k1080p60, 0, 0x02, 0x00},
        {"59.94 Hz on port 3", 3, k480p, 1, 0x02, 0x00},
        {"50 Hz on port 3", 3, k1080i50, 1, 0x02, 0x01},
        {"50 Hz on port 3, port 2 routed", 3, k1080i50, 0, 0, 0},
        {"50 Hz on port 2, port 3 routed", 2, k1080i50, 1, 0, 0},
        {"only bit 0 selects", 3, k1080i50, 0xFF, 0x02, 0x01},
    };
    for (const FurtherInputCase& c : cases) {
        chip.set_input(2, std::nullopt);
        chip.set_input(3, std::nullopt);
        chip.set_input(c.port, c.signal);
        chip.write(0x18, 0x4A, 1, c.select);
        EXPECT_EQ(chip.read(0x18, 0x0A, 2), c.presence) << c.name;
        EXPECT_EQ(chip.read(0x18, 0x08, 1), c.format) << c.name;
    }
    // Bank 0x19 is plain storage.
    chip.write(0x19, 0x0A, 2, 0x1234);
    EXPECT_EQ(chip.read(0x19, 0x0A, 2), 0x1234u);
}

// Register 0x26 sets the write address and 0x22 the read address. Both directions pass their bytes
// through 0x2A, and each access moves on by one.
TEST_F(ChipModelTest, MemoryPortWritesAndReadsSuccessiveBytes) {
    const std::uint32_t line = 0xE000000;
    chip.write(0x00, 0x26, 4, line);
    for (std::uint8_t b : {0x10, 0x20, 0x30, 0x00, 0x11})
        chip.write(0x00, 0x2A, 1, b);
    EXPECT_EQ(chip.ddr().read(line, 5), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x00, 0x11}));

    // A read starts one before the line's first byte.
    chip.write(0x00, 0x1E, 1, 0);
    // The first byte read comes from the address after the one written here, so the pointer is set
    // to line - 1 to get the byte at line.
    chip.write(0x00, 0x22, 4, line - 1);
    chip.write(0x00, 0x2B, 1, 1);
    // Starting a read leaves the port busy for two status reads; the data is fetched after bit 3
    // has dropped.
    EXPECT_EQ(chip.read(0x00, 0x2B, 1) & 0x08, 0x08u);
    EXPECT_EQ(chip.read(0x00, 0x2B, 1) & 0x08, 0x08u);
    EXPECT_EQ(chip.read(0x00, 0x2B, 1) & 0x08, 0u);
    std::vector<std::uint8_t> got;
    // Reads one byte more than was written, and that last byte of untouched memory is zero.
    for (int i = 0; i < 6; ++i)
        got.push_back(static_cast<std::uint8_t>(chip.read(0x00, 0x2A, 1)));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x00, 0x11, 0x00}));
    chip.write(0x00, 0x26, 4, 0);
    chip.write(0x00, 0x2B, 1, 0);
    EXPECT_EQ(chip.read(0x00, 0x2B, 1) & 0x08, 0u);
}

TEST_F(ChipModelTest, MemoryPortPointersWrapAt256MiB) {
    chip.write(0x00, 0x26, 4, 0x1FFFFFFF); // masked to the last byte
    chip.write(0x00, 0x2A, 1, 0xAA);
    chip.write(0x00, 0x2A, 1, 0xBB);
    EXPECT_EQ(chip.ddr().read(0x0FFFFFFF), 0xAA);
    EXPECT_EQ(chip.ddr().read(0x00000000), 0xBB);
    // Masked to 28 bits this is the last byte, and the step to the following address wraps to 0,
    // where 0xBB was stored.
    chip.write(0x00, 0x22, 4, 0xFFFFFFFF); // one before address 0
    chip.write(0x00, 0x2B, 1, 1);
    EXPECT_EQ(chip.read(0x00, 0x2A, 1), 0xBBu);
}

TEST(DdrMemoryTest, SparseBytesReadZeroUntilWritten) {
    DdrMemory ddr;
    EXPECT_EQ(ddr.read(0x0ABCDEF), 0);
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    // Byte 1 goes to 0x0FFFFFFE, 2 to 0x0FFFFFFF and 3 to address 0.
    ddr.write(0x0FFFFFFE, bytes); // crosses the end and wraps
    EXPECT_EQ(ddr.read(0x0FFFFFFE, 3), bytes);
    EXPECT_EQ(ddr.read(0x00000000), 3);
    EXPECT_EQ(ddr.read(0x10000000), 3) << "addresses are masked to 28 bits";
}

// Fills one extent of memory with one value.
class Fill : public DeferredWrite {
  public:
    Fill(DdrMemory::Extent extent, std::uint8_t value) : extent_(extent), value_(value) {}
    // The subtraction is unsigned, so an address below the extent becomes a huge number and one
    // comparison covers both ends. For the extent at 0x1FFFE of size 4 and a span starting at
    // 0x20000, bytes 0 and 1 give 2 and 3 and are filled, while byte 2 gives 4 and keeps what it
    // held.
    void fill(std::uint32_t address, std::span<std::uint8_t> bytes) const override {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (address + i - extent_.address < extent_.size)
                bytes[i] = value_;
    }

  private:
    DdrMemory::Extent extent_;
    std::uint8_t value_;
};

TEST(DdrMemoryTest, DeferredWritesStandFromWhenTheyAreMadeAndComputeOnlyTouchedPages) {
    DdrMemory ddr;
    // Returns a weak pointer, so after the call the memory holds the remaining ownership and
    // expired() tells when it has let the write go.
    auto defer = [&ddr](DdrMemory::Extent e, std::uint8_t value) {
        auto write = std::make_shared<Fill>(e, value);
        ddr.defer(write, std::span(&e, 1));
        return std::weak_ptr<Fill>(write);
    };
    // Pages are 64 KiB. Deferring computes nothing yet; the two plain writes below bring in pages
    // 1 and 2, and the small deferred write across their border adds no further page, which leaves
    // two in use.
    defer({0x10000, 0x30000}, 1); // pages 1 to 3
    ddr.write(0x10005, 9);        // over it
    ddr.write(0x28000, 8);        // over it
    defer({0x20000 - 2, 4}, 2);   // over both
    EXPECT_EQ(ddr.pages_in_use(), 2u);
    EXPECT_EQ(ddr.read(0x10000, 6), (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 9}));
    // Crosses from page 1 into page 2: four bytes of the newer write, then one of the older write
    // beneath it.
    EXPECT_EQ(ddr.read(0x1FFFE, 5), (std::vector<std::uint8_t>{2, 2, 2, 2, 1}));
    EXPECT_EQ(ddr.read(0x28000), 8);
    EXPECT_EQ(ddr.read(0x3FFFF), 1);
    EXPECT_EQ(ddr.read(0x40000), 0);
    // Reading 0x3FFFF computed page 3. The read at 0x40000, outside every write, returned zero
    // without taking a page.
    EXPECT_EQ(ddr.pages_in_use(), 3u);

    // A newer write over all of an older one replaces it at once.
    const std::weak_ptr<Fill> replaced = defer({0x500000, 16}, 3);
    // Covers 0x4FFFF8 to 0x500017 and so contains the whole older extent. The older write is
    // dropped without either page being computed.
    defer({0x500000 - 8, 32}, 4);
    EXPECT_TRUE(replaced.expired());
    // Writes that overwrite each other in part are taken in once a page holds eight.
    const std::weak_ptr<Fill> oldest = defer({0x600000, 1}, 10);
    // Nine more one-byte writes follow on the same page, each at the next address, making ten in
    // all. That passes the limit, so the page is computed before anything reads it and the oldest
    // write is released.
    for (std::uint8_t v = 11; v < 20; ++v)
        defer({0x600000u + v - 10u, 1}, v);
    EXPECT_EQ(ddr.pages_in_use(), 4u);
    EXPECT_TRUE(oldest.expired());
    EXPECT_EQ(ddr.read(0x600000, 10),
              (std::vector<std::uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(ddr.read(0x500000), 4);
}

// The rows read back what was written when no special behaviour applies, including in banks that
// also hold status or measurement registers.
TEST_F(ChipModelTest, OtherRegistersArePlainStorage) {
    chip.write(0x17, 0x40, 4, 0xDEADBEEF); // a GPIO row
    EXPECT_EQ(chip.read(0x17, 0x40, 4), 0xDEADBEEFu);
    chip.write(0x1A, 0x40, 2, 0x1234);
    EXPECT_EQ(chip.read(0x1A, 0x40, 2), 0x1234u);
}

} // namespace
} // namespace c812::sim
