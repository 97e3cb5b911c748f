/*
 * Checks that frame memory holds what a capture channel would have put there, by comparing it with
 * the simulator's computed test pictures. A test programs a channel with the width last, makes a
 * read start through register 0x2B and then looks into memory, directly or through the memory
 * port. The twin-chip cases send the same register traffic to two chip models, compute one's
 * frames early and the other's on demand, and compare the bytes. The last fixture goes the same
 * way through the program's own register and window functions, which share their state through the
 * globals in g.
 */
#include "sim/frame_capture.h"

#include "core/chip_access.h"
#include "core/globals.h"
#include "input/dual_input.h"
#include "pipeline/display_window.h"
#include "sim/chip_model.h"
#include "sim/sim_clock.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace c812 {
namespace {

using sim::Pixel;
using sim::VideoTiming;

// Dereferenced during static initialisation, so both names must be known to builtin_timing; an
// empty result would already be used before the first test starts.
const VideoTiming k1080p = *sim::builtin_timing("1920x1080p60");
const VideoTiming k720p = *sim::builtin_timing("1280x720p60");

constexpr int kPitch = 16; // 8192 bytes a line
// The pitch counts units of 512 bytes. 16 units hold 2048 pixels of four bytes, enough for a
// 1920-pixel line.
constexpr std::uint32_t kLine = kPitch * 512;
// The buffers lie 0x500000 bytes apart, which is 640 lines of 8192 bytes. Frames with more lines
// than that overlap the next buffer.
constexpr std::array<std::uint32_t, 4> kBuffers = {0x100000, 0x600000, 0xB00000, 0x1000000};

// Takes three consecutive bytes in the member order of Pixel. The fourth byte of a pixel in memory
// is not looked at here.
Pixel pixel_in(const sim::DdrMemory& ddr, std::uint32_t address) {
    return {ddr.read(address), ddr.read(address + 1), ddr.read(address + 2)};
}

class FrameCaptureTest : public ::testing::Test {
  protected:
    // Capture of a channel from input pixel x and frame line y of the given
    // timing, into kBuffers; the width goes last and starts the capture.
    void program(int channel, const VideoTiming& t, int x, int y, int width, int lines) {
        // Channel 1 has the same registers as channel 0, 0x0B banks higher: 0x07 becomes 0x12 and
        // 0x0B becomes 0x16.
        const int capture = channel == 0 ? 0x07 : 0x12;
        const int memory = channel == 0 ? 0x0B : 0x16;
        // The first picture pixel is hstart + 3, so x = 10 writes hstart + 13. The vertical start
        // below has no such offset.
        chip.write(capture, 0x18, 2, static_cast<std::uint32_t>(t.hstart + 3 + x));
        chip.write(capture, 0x1C, 2, static_cast<std::uint32_t>(t.vstart + y));
        chip.write(capture, 0x1E, 2, static_cast<std::uint32_t>(lines));
        // Channel 1's buffers go 0x2000000 higher, beyond the end of channel 0's last buffer even
        // with 1080 lines, so the two channels cannot overwrite each other.
        for (int i = 0; i < 4; ++i)
            chip.write(memory, 0x18 + 4 * i, 4,
                       kBuffers[static_cast<std::size_t>(i)] + (channel == 1 ? 0x2000000u : 0u));
        chip.write(memory, 0x29, 1, kPitch);
        capture_width(channel, width);
    }
    // A width of 0 freezes the channel on its current picture; a later non-zero width makes it
    // live again.
    void capture_width(int channel, int width) {
        chip.write(channel == 0 ? 0x07 : 0x12, 0x1A, 2, static_cast<std::uint32_t>(width));
    }
    // What a memory read through the port finds.
    void start_read() {
        // The 1 is the read start at which a changed capture is put into memory. The 0 ends it, so
        // that the next call makes a new start.
        chip.write(0x00, 0x2B, 1, 1);
        chip.write(0x00, 0x2B, 1, 0);
    }
    Pixel memory_pixel(int channel, int buffer, int i, int n) const {
        std::uint32_t base =
            kBuffers[static_cast<std::size_t>(buffer)] + (channel == 1 ? 0x2000000u : 0u);
        return pixel_in(chip.ddr(), base + static_cast<std::uint32_t>(n) * kLine +
                                        static_cast<std::uint32_t>(i) * 4);
    }

    sim::ManualClock clock;
    // Port 0 carries 1080p and port 1 carries 720p, while ports 2 and 3 have no signal. Tests that
    // change an input start from this state.
    sim::ChipModel chip{clock, {k1080p, k720p, std::nullopt, std::nullopt}};
};

// The memory comparisons in the other tests mean something because of this: if neighbouring
// pixels, lines or ports looked alike, a capture from the wrong place would still pass.
TEST_F(FrameCaptureTest, TestPicturesTellPortsAndPositionsApart) {
    // Colour bars: white first, black last.
    EXPECT_EQ(sim::test_pixel(k1080p, 0, 0, 0), (Pixel{0xC0, 0xC0, 0xC0}));
    // Even in the black bar this pixel is not all zero, so it can be told from memory that was not
    // written.
    EXPECT_EQ(sim::test_pixel(k1080p, 0, 1919, 0), (Pixel{0, 0, 0x1F}));
    EXPECT_NE(sim::test_pixel(k1080p, 0, 5, 7), sim::test_pixel(k1080p, 1, 5, 7));
    EXPECT_NE(sim::test_pixel(k1080p, 0, 5, 7), sim::test_pixel(k1080p, 0, 6, 7));
    EXPECT_NE(sim::test_pixel(k1080p, 0, 5, 7), sim::test_pixel(k1080p, 0, 5, 8));
    EXPECT_EQ(sim::test_pixel(k1080p, 0, 1920, 0), (Pixel{0, 0, 0})) << "outside the picture";
    EXPECT_EQ(chip.test_pixel(1, 300, 20), sim::test_pixel(k720p, 1, 300, 20));
    EXPECT_EQ(chip.test_pixel(2, 300, 20), (Pixel{0, 0, 0})) << "no signal";
}

TEST_F(FrameCaptureTest, LiveChannelFillsItsFourBuffersWithItsPortsPicture) {
    program(0, k1080p, 10, 5, 100, 20);
    start_read();
    struct Point {
        int i, n;
    };
    for (int b = 0; b < 4; ++b) {
        // The first three points are corners of the captured window, where an error of one in the
        // width or the line count would show; the fourth lies inside it.
        for (Point p : {Point{0, 0}, Point{99, 0}, Point{0, 19}, Point{57, 13}}) {
            SCOPED_TRACE(testing::Message() << "buffer " << b << " at " << p.i << "," << p.n);
            EXPECT_EQ(memory_pixel(0, b, p.i, p.n), sim::test_pixel(k1080p, 0, 10 + p.i, 5 + p.n));
        }
        std::uint32_t base = kBuffers[static_cast<std::size_t>(b)];
        EXPECT_EQ(chip.ddr().read(base + 3), 0) << "fourth byte";
        EXPECT_EQ(pixel_in(chip.ddr(), base + 100 * 4), (Pixel{0, 0, 0})) << "past the width";
        EXPECT_EQ(pixel_in(chip.ddr(), base + 20 * kLine), (Pixel{0, 0, 0})) << "past the lines";
    }
}

TEST_F(FrameCaptureTest, EachChannelTakesThePortThatFeedsIt) {
    program(1, k720p, 0, 0, 64, 4);
    start_read();
    EXPECT_EQ(memory_pixel(1, 0, 3, 2), sim::test_pixel(k720p, 1, 3, 2));

    chip.write(0x00, 0x02, 1, 0x01); // channel 1 from port 0
    // Programmed again with the 1080p timing because the start registers count from hstart and
    // vstart of the signal that now feeds the channel.
    program(1, k1080p, 0, 0, 64, 4);
    start_read();
    EXPECT_EQ(memory_pixel(1, 0, 3, 2), sim::test_pixel(k1080p, 0, 3, 2));
}

TEST_F(FrameCaptureTest, FrozenChannelKeepsItsPicture) {
    program(0, k1080p, 0, 0, 400, 2);
    // The freeze comes before the input change and before the first read start, so the later read
    // has to produce the 1080p picture although the port already carries 720p.
    capture_width(0, 0);
    chip.set_input(0, k720p);
    start_read();
    // Pixel 200 is in the first bar at 1920 pixels a line, in the second at 1280.
    EXPECT_EQ(memory_pixel(0, 0, 200, 1), sim::test_pixel(k1080p, 0, 200, 1));

    // Programming ends with a non-zero width, which makes the frozen channel live again on the new
    // input.
    program(0, k720p, 0, 0, 400, 2);
    start_read();
    EXPECT_EQ(memory_pixel(0, 0, 200, 1), sim::test_pixel(k720p, 0, 200, 1));
}

TEST_F(FrameCaptureTest, WritesBetweenUpdateControlWordsTakeEffectTogether) {
    struct Case {
        const char* name;
        bool grouped;
        int first_pixel;
    };
    // Moving the capture and freezing it in one group freezes the frame from before the move.
    const Case cases[] = {{"grouped", true, 0}, {"one by one", false, 50}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case starts from a live capture at pixel 0, because the case before it leaves the
        // channel moved and frozen.
        program(0, k1080p, 0, 0, 100, 2);
        if (t.grouped)
            chip.write(0x00, 0x04, 2, 0x4924);
        // Outside a group this move counts at once and the freeze below keeps the moved picture,
        // so memory pixel 7 is picture pixel 57. Inside a group both wait for the closing word,
        // and pixel 7 stays picture pixel 7.
        chip.write(0x07, 0x18, 2, static_cast<std::uint32_t>(k1080p.hstart + 3 + 50));
        capture_width(0, 0);
        if (t.grouped)
            chip.write(0x00, 0x04, 2, 0x1D49);
        start_read();
        EXPECT_EQ(memory_pixel(0, 0, 7, 1), sim::test_pixel(k1080p, 0, t.first_pixel + 7, 1));
    }
}

TEST_F(FrameCaptureTest, DownScalersTakeEveryOtherPixelAndLine) {
    // (959 x 65536) / 1919 + 1 and (539 x 65536) / 1079 + 1: about halving.
    chip.write(0x07, 0x44, 1, 0x47);
    chip.write(0x07, 0x47, 2, 32752);
    chip.write(0x07, 0x49, 1, 0x47);
    chip.write(0x07, 0x4C, 2, 32738);
    // The width counts pixels after scaling, but the line count counts lines before it: 960
    // programmed pixels fill 960 in memory, while 1080 programmed lines fill 540.
    program(0, k1080p, 0, 0, 960, 1080);
    start_read();
    // Input pixel 2 * i is expected right to the end of the line, where a factor slightly off one
    // half would have added up most: pixel 959 is input pixel 1918.
    for (int i : {0, 1, 119, 120, 959})
        EXPECT_EQ(memory_pixel(0, 0, i, 3), sim::test_pixel(k1080p, 0, 2 * i, 6)) << i;
    EXPECT_EQ(memory_pixel(0, 0, 5, 539), sim::test_pixel(k1080p, 0, 10, 1078));
    EXPECT_EQ(memory_pixel(0, 0, 5, 540), (Pixel{0, 0, 0})) << "half the lines";
}

TEST_F(FrameCaptureTest, NothingIsWrittenWithoutSignalOrPitch) {
    chip.set_input(0, std::nullopt);
    program(0, k1080p, 0, 0, 100, 4);
    program(1, k720p, 0, 0, 100, 4);
    // Channel 1 has a signal, a width and buffers, so a pitch of 0 is its one reason to write
    // nothing. It must be cleared before the read start.
    chip.write(0x16, 0x29, 1, 0);
    start_read();
    EXPECT_EQ(memory_pixel(0, 0, 0, 0), (Pixel{0, 0, 0}));
    EXPECT_EQ(memory_pixel(1, 0, 0, 0), (Pixel{0, 0, 0}));
}

// Two chips driven alike. The eager one touches all frame memory after every
// read start, so that it holds each frame from the moment it is put into
// memory, as a chip that wrote whole frames at once; the lazy one computes
// only what is read or written later. Both must hold the same bytes.
class TwinChips {
  public:
    // The buffer addresses are used as given for both channels, unlike in the fixture above, so
    // that a case can let channel 1 write into channel 0's buffers.
    struct Capture {
        int channel;
        int x, y, width, lines;
        std::array<std::uint32_t, 4> buffers;
        int pitch = 2; // 1024 bytes a line
    };

    void write(int bank, int reg, int width, std::uint32_t value) {
        for (sim::ChipModel* chip : {&eager, &lazy})
            chip->write(bank, reg, width, value);
    }
    // The width goes last and starts the capture.
    void program(const Capture& c) {
        const int capture = c.channel == 0 ? 0x07 : 0x12;
        const int memory = c.channel == 0 ? 0x0B : 0x16;
        // The channel's present input supplies the start position. It must carry a signal, since
        // its timing is dereferenced below.
        const sim::Signal& signal = lazy.inputs().channel_signal(c.channel);
        write(capture, 0x18, 2, static_cast<std::uint32_t>(signal->hstart + 3 + c.x));
        write(capture, 0x1C, 2, static_cast<std::uint32_t>(signal->vstart + c.y));
        write(capture, 0x1E, 2, static_cast<std::uint32_t>(c.lines));
        for (int i = 0; i < 4; ++i)
            write(memory, 0x18 + 4 * i, 4, c.buffers[static_cast<std::size_t>(i)]);
        write(memory, 0x29, 1, static_cast<std::uint32_t>(c.pitch));
        write(capture, 0x1A, 2, static_cast<std::uint32_t>(c.width));
        const auto line = static_cast<std::uint32_t>(c.pitch) * 512;
        // One line more than captured is watched, because a line may be longer than the pitch: 400
        // pixels are 1600 bytes, so at 1024 bytes a line the last one runs 576 bytes on. Regions
        // are not removed, so what an earlier capture left is compared too.
        for (std::uint32_t b : c.buffers)
            regions_.push_back({b, line * static_cast<std::uint32_t>(c.lines + 1)});
    }
    void set_input(int port, const sim::Signal& signal) {
        for (sim::ChipModel* chip : {&eager, &lazy})
            chip->set_input(port, signal);
    }
    // The memory port's read of count bytes from address, in both chips alike.
    std::vector<std::uint8_t> port_read(std::uint32_t address, int count) {
        // The port is given the address before the first wanted byte, 0x0FFFFF for 0x100000. For
        // address 0 the subtraction wraps to 0xFFFFFFFF, and the read is still expected to begin
        // at 0.
        write(0x00, 0x22, 4, address - 1);
        write(0x00, 0x2B, 1, 1);
        // Reading the regions makes the eager chip compute its frames; the bytes themselves are
        // dropped. It has to happen after the read start and before later writes can change the
        // capture.
        for (const auto& r : regions_)
            eager.ddr().read(r.address, r.size);
        std::vector<std::uint8_t> got[2];
        for (int c = 0; c < 2; ++c) {
            sim::ChipModel& chip = c == 0 ? eager : lazy;
            // Both chips get the same number of status and data reads, so that neither moves ahead
            // of the other. Each read of 0x2A delivers the next byte.
            chip.read(0x00, 0x2B, 1);
            chip.read(0x00, 0x2B, 1);
            for (int i = 0; i < count; ++i)
                got[c].push_back(static_cast<std::uint8_t>(chip.read(0x00, 0x2A, 1)));
        }
        write(0x00, 0x2B, 1, 0);
        EXPECT_EQ(got[0], got[1]) << "read at " << std::hex << address;
        // The bytes are returned so that a case can also check them against the test picture,
        // since two chips can agree on a wrong byte.
        return got[1];
    }
    void port_write(std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
        // Unlike the read address, the write address is the first byte itself. The following bytes
        // go to the addresses after it.
        write(0x00, 0x26, 4, address);
        for (std::uint8_t b : bytes)
            write(0x00, 0x2A, 1, b);
    }

    // The first address at which the two memories differ.
    std::optional<std::uint32_t> first_difference() const {
        // Reading a region makes the lazy chip compute it, which would hide later differences in
        // timing, so the comparison belongs after the last step of a case.
        for (const auto& r : regions_) {
            const std::vector<std::uint8_t> a = eager.ddr().read(r.address, r.size);
            const std::vector<std::uint8_t> b = lazy.ddr().read(r.address, r.size);
            const auto at = std::mismatch(a.begin(), a.end(), b.begin());
            // A region may run past the end of memory, so the address is masked to the one where
            // the byte really lies.
            if (at.first != a.end())
                return (r.address + static_cast<std::uint32_t>(at.first - a.begin())) &
                       sim::DdrMemory::kAddressMask;
        }
        return std::nullopt;
    }

    sim::ManualClock clock;
    // Declared before the chips, like the clock, because both are constructed from them in the
    // order of declaration.
    const std::array<sim::Signal, 4> inputs{k1080p, k720p, std::nullopt, std::nullopt};
    sim::ChipModel eager{clock, inputs};
    sim::ChipModel lazy{clock, inputs};

  private:
    std::vector<sim::DdrMemory::Extent> regions_;
};

// Needs at least three bytes, so the port_read calls passed to it ask for four, one whole pixel.
Pixel pixel_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes[0], bytes[1], bytes[2]};
}

// One megabyte apart, more than the largest frame put here: 40 lines of 7680 bytes are 307200
// bytes.
constexpr std::array<std::uint32_t, 4> kApart = {0x100000, 0x200000, 0x300000, 0x400000};

struct LazyCase {
    const char* name;
    void (*run)(TwinChips&);
};

// Each case runs on a new pair of chips. Its port reads compare the bytes they fetch, and the
// test's final comparison covers the rest of the programmed regions.
const LazyCase kLazyCases[] = {
    {"ReadAfterCaptureChange",
     [](TwinChips& t) {
         t.program({0, 0, 0, 200, 12, kApart});
         t.port_read(0x100000 + 3 * 1024, 40);
         // The second frame is 180 x 10 over one of 200 x 12, so the right edge and the last two
         // lines still belong to the first, and the lazy chip has to compute them from a capture
         // that has since changed.
         t.program({0, 50, 2, 180, 10, kApart});
         t.port_read(0x100000 + 3 * 1024, 40);
     }},
    {"NewFrameOverAnUntouchedOneOfTheSameShape",
     [](TwinChips& t) {
         t.program({0, 0, 0, 200, 12, kApart});
         t.port_read(0x400000, 4);
         t.program({0, 40, 0, 200, 12, kApart});
         t.port_read(0x100000 + 5 * 1024, 40);
     }},
    {"ProgramWriteIntoAFrameInMemoryStays",
     [](TwinChips& t) {
         t.program({0, 0, 0, 200, 12, kApart});
         t.port_read(0x100000, 4);
         // The bytes start at pixel 2 and end in pixel 3, on a page that the lazy chip has not
         // computed. The frame has to appear around them without replacing them.
         t.port_write(0x200000 + 5 * 1024 + 8, {1, 2, 3, 4, 5});
         t.port_read(0x200000 + 5 * 1024, 32); // an unchanged capture is not put again
     }},
    {"ProgramWriteBeforeTheFrameIsPutIsOverwritten",
     [](TwinChips& t) {
         t.program({0, 0, 0, 200, 12, kApart});
         // The capture is programmed but there has been no read start, so the frame arrives in
         // memory after these bytes and covers them.
         t.port_write(0x100000 + 16, {9, 9, 9});
         t.port_read(0x100000, 32);
     }},
    {"NewerCaptureOverwritesAProgramWrite",
     [](TwinChips& t) {
         t.program({0, 0, 0, 200, 12, kApart});
         t.port_read(0x100000, 4);
         t.port_write(0x300000 + 1024, {7, 7, 7, 7});
         // Moving x from 0 to 10 makes this a changed capture, so the next read start puts a whole
         // frame again, over the written bytes.
         t.program({0, 10, 0, 200, 12, kApart});
         t.port_read(0x300000 + 1024, 8);
     }},
    {"CaptureChangeAfterPartialTake",
     [](TwinChips& t) {
         // 7680 bytes a line, 40 lines over five pages, some lines across two.
         t.program({0, 0, 0, 1920, 40, kApart, 15});
         t.port_read(0x100000 + 2 * 7680, 64);
         const std::uint32_t across = 0x100000 + 8 * 7680 + 4 * 1100; // on the second page
         EXPECT_EQ(pixel_of(t.port_read(across, 4)), sim::test_pixel(k1080p, 0, 1100, 8));
         // Fewer lines: the later lines keep the earlier frame.
         t.program({0, 3, 1, 1900, 20, kApart, 15});
         EXPECT_EQ(pixel_of(t.port_read(across, 4)), sim::test_pixel(k1080p, 0, 1103, 9));
         t.port_read(0x100000 + 30 * 7680, 64);
     }},
    {"FrozenChannelKeepsItsFrame",
     [](TwinChips& t) {
         t.program({0, 0, 0, 400, 6, kApart});
         t.port_read(0x100000, 4);
         t.write(0x07, 0x1A, 2, 0);
         t.set_input(0, k720p);
         // This part was not read before the freeze, so the lazy chip must compute it from the
         // 1080p signal of that moment, not from the 720p now on the port.
         t.port_read(0x100000 + 1024 + 790, 40);
     }},
    {"TwoChannelsIntoOverlappingBuffers",
     [](TwinChips& t) {
         t.program({0, 0, 0, 300, 10, kApart});
         t.program({1, 0, 0, 300, 10, {0x100000 + 4 * 1024 + 512, 0x500000, 0x500000, 0x600000}});
         t.port_read(0x100000 + 4 * 1024, 1024);
         // Only channel 0 changes, so its frame is put over channel 1's where they overlap, and
         // channel 1's frame is not put again.
         t.program({0, 20, 0, 300, 10, kApart});
         t.port_read(0x100000 + 6 * 1024, 1024);
     }},
    {"CoincidingAndOverlappingBuffersOfAChannel",
     [](TwinChips& t) {
         // Line by line, each line into the buffers in turn: a later buffer
         // overwrites the same line of an earlier one, a later line both.
         const std::uint32_t b = 0x100000;
         t.program({0, 0, 0, 250, 12, {b, b, b + 64, b + 3 * 1024 + 64}});
         EXPECT_EQ(pixel_of(t.port_read(b + 64, 4)), sim::test_pixel(k1080p, 0, 0, 0));
         EXPECT_EQ(pixel_of(t.port_read(b + 1024, 4)), sim::test_pixel(k1080p, 0, 0, 1));
         t.port_read(b + 64, 1024);
     }},
    {"FrameRunsPastTheEndOfMemory",
     [](TwinChips& t) {
         // 496 bytes of line 0 before the end, the rest from address 0.
         const std::uint32_t b = 0x0FFFFE10;
         t.program({0, 0, 0, 200, 12, {b, b, 0x100000, 0x100000}});
         EXPECT_EQ(pixel_of(t.port_read(b + 4 * 123, 4)), sim::test_pixel(k1080p, 0, 123, 0));
         EXPECT_EQ(pixel_of(t.port_read(0, 4)), sim::test_pixel(k1080p, 0, 124, 0));
         EXPECT_EQ(pixel_of(t.port_read(0x210, 4)), sim::test_pixel(k1080p, 0, 0, 1));
     }},
    {"DownScaledCapture",
     [](TwinChips& t) {
         t.write(0x07, 0x44, 1, 0x47);
         t.write(0x07, 0x47, 2, 32752);
         t.write(0x07, 0x49, 1, 0x47);
         t.write(0x07, 0x4C, 2, 32738);
         t.program({0, 0, 0, 960, 30, kApart, 8});
         t.port_read(0x100000 + 4096 * 7, 16);
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LazyCase& c, std::ostream* out) {
    *out << c.name;
}

class LazyFrameMemoryTest : public ::testing::TestWithParam<LazyCase> {};

TEST_P(LazyFrameMemoryTest, HoldsWhatWholeFramesWouldHave) {
    TwinChips twins;
    GetParam().run(twins);
    EXPECT_EQ(twins.first_difference(), std::nullopt);
}

// The case names become test names, so they must be unique and consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LazyFrameMemoryTest, ::testing::ValuesIn(kLazyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameCaptureTest, OnlyTouchedPagesOfAFrameAreComputed) {
    // Full HD, 7680 bytes a line, four buffers of 8 MB.
    program(0, k1080p, 0, 0, 1920, 1080);
    start_read();
    // A read start alone computes nothing; a page comes into use when one of its bytes is read.
    EXPECT_EQ(chip.ddr().pages_in_use(), 0u);
    EXPECT_EQ(memory_pixel(0, 0, 1919, 500), sim::test_pixel(k1080p, 0, 1919, 500));
    EXPECT_EQ(chip.ddr().pages_in_use(), 1u);
    chip.ddr().read(kBuffers[1], 1080 * kLine);
    // The buffer takes 1080 * 8192 / 65536 = 135 pages. The page counted before lies in buffer 0,
    // below this range, so the total is 136.
    EXPECT_EQ(chip.ddr().pages_in_use(), 1u + 1080 * kLine / 65536)
        << "a buffer on a page boundary";
    EXPECT_EQ(memory_pixel(0, 1, 1000, 1079), sim::test_pixel(k1080p, 0, 1000, 1079));
}

// The frame buffers as the program programs and reads them.
class ProgramFrameCaptureTest : public test::SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        g.PI_ACT_HST[0] = k1080p.hstart;
        g.PI_ACT_VST[0] = k1080p.vstart;
        g.PI_ACT_VW[0] = k1080p.height;
        g.PM_SIGMODE[0] = 11;
        // Buffers and pitch come from the same globals that read_pixel computes its addresses
        // from, so the chip and the test agree on the layout.
        set_frame_write_buffers(0, g.PS_MEM_SC[0]);
        set_frame_pitch(0, g.PS_MWI_SC[0]);
    }

    // One pixel of line n read through the memory port as the logo capture does.
    Pixel read_pixel(int n, int i) {
        std::uint32_t address = static_cast<std::uint32_t>(g.PS_MEM_SC[0][0]) +
                                static_cast<std::uint32_t>(n * g.PS_MWI_SC[0] * 512 + i * 4);
        // The codes pack bank, register and byte count: 0x002204 is bank 0x00, register 0x22, four
        // bytes.
        write_C812(0x001E01, 0, 0);
        write_C812(0x002204, static_cast<int>(address) - 1, 0);
        write_C812(0x002B01, 1, 0);
        EXPECT_TRUE(poll_C812(0x002B01, 0, 0x08, 0, 10, 0));
        Pixel p{};
        // Each read moves the port on by one byte, so these three statements must stay in the
        // order in which memory holds the colours.
        p.blue = static_cast<std::uint8_t>(read_C812(0x002A01, 0));
        p.green = static_cast<std::uint8_t>(read_C812(0x002A01, 0));
        p.red = static_cast<std::uint8_t>(read_C812(0x002A01, 0));
        write_C812(0x002601, 0, 0);
        write_C812(0x002B01, 0, 0);
        return p;
    }
};

TEST_F(ProgramFrameCaptureTest, MemoryHoldsTheInputWindowFromItsFirstPixel) {
    set_display_window(0, 16, 1280, 8, 720, 0, 1280, 0, 720);
    EXPECT_EQ(read_pixel(0, 0), board->chip().test_pixel(0, 16, 8));
    EXPECT_EQ(read_pixel(3, 1279), board->chip().test_pixel(0, 16 + 1279, 8 + 3));

    // Frozen in a build that also moves the window: the frame from before stays.
    g.PM_FREEZE[0] = 1;
    // The group opens before the window moves and closes after it, so move and freeze take effect
    // together and the frame from 16,8 is the one kept.
    write_C812(0x000402, 0x4924, 0);
    set_display_window(0, 0, 1280, 0, 720, 0, 1280, 0, 720);
    write_C812(0x000402, 0x1D49, 0);
    board->set_input(0, k720p);
    // Compared with the 1080p picture by name, because the board's chip would now give the 720p
    // picture for this port.
    EXPECT_EQ(read_pixel(3, 100), sim::test_pixel(k1080p, 0, 16 + 100, 8 + 3))
        << "a frozen channel keeps the picture it had";
}

} // namespace
} // namespace c812
