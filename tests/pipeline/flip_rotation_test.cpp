/*
 * Checks how mirroring, upside-down display and 90 degree rotation turn window sizes into buffer
 * addresses, line pitches and engine registers. The tests set window sizes and flags, call the
 * flip or rotation function on a simulated chip and compare the ordered writes, or the final
 * registers where the order is not at issue. Expected addresses come from the globals' buffer
 * table for flipping and from rotation_buffer() for rotation. Channel 1 uses the same registers in
 * banks numbered 11 higher.
 */
#include "pipeline/flip_rotation.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

constexpr int kChannel1Offset = 11;
constexpr std::uint32_t kRotationBuffer = 0xA2D400;
// Equals eight times kRotationBuffer, so channel 1's area begins right after channel 0's buffers 0
// to 7.
constexpr std::uint32_t kChannel1Rotation = 0x516A000;

// The index k runs from 0 to 7. On channel 0, k = 8 would already be channel 1's first buffer.
std::uint32_t rotation_buffer(int channel, int k) {
    return (channel == 1 ? kChannel1Rotation : 0) + k * kRotationBuffer;
}

// Builds an expected request, so whole ordered lists can be compared instead of single registers.
sim::ChipRequest write(int bank, int reg, int width, std::uint32_t value) {
    return {Kind::write, bank, reg, width, value, false};
}

class FlipRotationTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        // Input and output windows start out equal, so scaling comes in only where a test changes
        // a size.
        for (int c : {0, 1}) {
            g.PM_IWIN_HW[c] = g.PM_OWIN_HW[c] = 1920;
            g.PM_IWIN_VW[c] = g.PM_OWIN_VW[c] = 1080;
        }
        board->clear_requests();
    }

    // Pass channel 0's bank number for either channel; the offset is added here, so 0x0B reads
    // 0x16 for channel 1.
    std::uint32_t reg(int channel, int bank, int r, int width) {
        return board->chip().stored(bank + channel * kChannel1Offset, r, width);
    }
    std::vector<sim::ChipRequest> writes() const {
        std::vector<sim::ChipRequest> w;
        std::copy_if(board->requests().begin(), board->requests().end(), std::back_inserter(w),
                     [](const sim::ChipRequest& r) { return r.kind == Kind::write; });
        return w;
    }
    // The last n writes.
    std::vector<sim::ChipRequest> last_writes(std::size_t n) const {
        // Limiting n to the list's size keeps the start iterator in range. With too few writes the
        // whole list comes back and the caller's comparison fails on its length.
        std::vector<sim::ChipRequest> w = writes();
        return {w.end() - static_cast<std::ptrdiff_t>(std::min(n, w.size())), w.end()};
    }
};

TEST_F(FlipRotationTest, UpsideDownReadsFromTheLastStoredLineBackwards) {
    struct Case {
        const char* name;
        int upside_down, flip, iwin_vw, scan, owin_vw;
        std::uint32_t offset, pitch, mirror;
    };
    // The offset is the last stored line times 8192 bytes. That line is the smaller of input frame
    // lines and output lines, minus 1: 720 to 1080 gives 719, and 540 interlaced lines count as
    // 1080 and give 1079. An empty window gives 0 rather than -1. Pitch 0xF0 is -16 as a signed
    // byte, which steps backwards through memory.
    const Case cases[] = {
        {"1080-line window", 1, 0, 1080, 0, 1080, 1079 * 8192, 0xF0, 0},
        {"720 lines scaled to 1080", 1, 0, 720, 0, 1080, 719 * 8192, 0xF0, 0},
        {"1080 lines scaled to 720", 1, 0, 1080, 0, 720, 719 * 8192, 0xF0, 0},
        {"interlaced 540-line fields", 1, 1, 540, 1, 1080, 1079 * 8192, 0xF0, 1},
        {"empty window stays in the buffer", 1, 0, 0, 0, 1080, 0, 0xF0, 0},
        {"mirror only", 0, 1, 1080, 0, 1080, 0, 16, 1},
        {"mirror value 2 does not mirror", 0, 2, 1080, 0, 1080, 0, 16, 0},
    };
    for (int channel : {0, 1}) {
        // The four read registers take the buffers in the order 3, 0, 1, 2.
        const int* b = g.PS_MEM_SC[channel];
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", channel " << channel);
            // Each row sets all the globals that vary in the table, so nothing carries over from
            // the previous row.
            g.PM_UPSIDEDOWN[channel] = c.upside_down;
            g.PM_FLIP[channel] = c.flip;
            g.PM_IWIN_VW[channel] = c.iwin_vw;
            g.PI_SCAN_MODE[channel] = c.scan;
            g.PM_OWIN_VW[channel] = c.owin_vw;
            board->clear_requests();
            set_flip(channel);
            int bank = 0x0B + channel * kChannel1Offset;
            EXPECT_THAT(
                writes(),
                ElementsAreArray(
                    {write(bank, 0x08, 4, b[3] + c.offset), write(bank, 0x0C, 4, b[0] + c.offset),
                     write(bank, 0x10, 4, b[1] + c.offset), write(bank, 0x14, 4, b[2] + c.offset),
                     write(bank, 0x28, 1, c.pitch), write(0x17, 0x74, 4, 0xF4), // output frame wait
                     write(0x01 + channel * kChannel1Offset, 0x23, 1, c.mirror)}));
        }
    }
}

TEST_F(FlipRotationTest, WithARotationFlipOnlySetsTheMirror) {
    // Upside down is switched on as well, to show that with a rotation active it causes no address
    // or pitch writes.
    g.PM_FLIP_90DEGREE[1] = 1;
    g.PM_UPSIDEDOWN[1] = 1;
    g.PM_FLIP[1] = 1;
    set_flip(1);
    EXPECT_THAT(writes(), ElementsAreArray({write(0x0C, 0x23, 1, 1)}));
}

TEST_F(FlipRotationTest, RotatedWindowByInputAndOutputShape) {
    struct Case {
        const char* name;
        int ihw, ivw, ohw, ovw;
        std::uint32_t width, height, length, pitch, line_pitch, start;
    };
    // Pitches count 512-byte units at 4 bytes per pixel, rounded up: 1080 x 4 / 512 = 8.4 becomes
    // 9. The start skips the lines that pad the length to a multiple of 64: 1080 is padded to
    // 1088, so 8 lines x pitch 15 x 512 = 61440, and 720 is padded to 768, which gives 48 lines.
    const Case cases[] = {
        {"portrait input onto landscape output", 1080, 1920, 1920, 1080, 1920, 1080, 1080, 15, 9,
         61440},
        {"landscape, output taller than the input", 1920, 1080, 1920, 1080, 1080, 1080, 1080, 9, 9,
         8 * 9 * 512},
        {"input narrower than the output height", 720, 1280, 1280, 1080, 1280, 720, 720, 10, 6,
         48 * 10 * 512},
        {"enlarged both ways", 720, 480, 1920, 1080, 480, 1080, 720, 4, 6, 48 * 4 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set90degreeRotationC812(0, 1, c.ihw, c.ivw, c.ohw, c.ovw);
        EXPECT_EQ(reg(0, 0x04, 0x0A, 2), c.width);
        EXPECT_EQ(reg(0, 0x04, 0x0E, 2), c.height);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(reg(0, 0x0B, 0x08 + 4 * k, 4), rotation_buffer(0, k) + c.start) << k;
        EXPECT_EQ(reg(0, 0x0B, 0x28, 1), c.pitch);
        EXPECT_EQ(reg(0, 0x0B, 0x29, 1), c.line_pitch);
        // Registers 0x7C and 0x7D hold the same two pitches as 0x28 and 0x29, but swapped.
        EXPECT_EQ(reg(0, 0x0B, 0x7C, 1), c.line_pitch);
        EXPECT_EQ(reg(0, 0x0B, 0x7D, 1), c.pitch);
        EXPECT_EQ(reg(0, 0x01, 0x67, 1), 3u);
        EXPECT_EQ(reg(0, 0x01, 0x68, 2), static_cast<std::uint32_t>(c.ivw));
        EXPECT_EQ(reg(0, 0x01, 0x6A, 2), c.length);
        // Of the rows above, only 720 x 480 meets this condition, giving a capture of 721 by 481.
        if (c.ihw < c.ovw && c.ivw < c.ohw) { // the capture takes the transposed input
            EXPECT_EQ(reg(0, 0x07, 0x1A, 2), c.ihw + 1u);
            EXPECT_EQ(reg(0, 0x07, 0x1E, 2), c.ivw + 1u);
        }
    }
}

TEST_F(FlipRotationTest, SecondModeSkipsFillerPixelsInChannelOnesRotationMemory) {
    Set90degreeRotationC812(1, 2, 1920, 1080, 1920, 1080);
    auto b = [](int k) { return rotation_buffer(1, k); };
    // The offset of 32 bytes is the 8 filler pixels between 1080 and 1088 at 4 bytes each. Reads
    // use buffers 0 to 3, while the write registers start at buffer 5 and wrap to 4. The frame
    // wait comes last, after the engine has been programmed.
    EXPECT_THAT(last_writes(27),
                ElementsAreArray({write(0x0F, 0x0A, 2, 1080),      write(0x0F, 0x0E, 2, 1080),
                                  write(0x16, 0x08, 4, b(0) + 32), write(0x16, 0x0C, 4, b(1) + 32),
                                  write(0x16, 0x10, 4, b(2) + 32), write(0x16, 0x14, 4, b(3) + 32),
                                  write(0x16, 0x18, 4, b(5)),      write(0x16, 0x1C, 4, b(6)),
                                  write(0x16, 0x20, 4, b(7)),      write(0x16, 0x24, 4, b(4)),
                                  write(0x16, 0x28, 1, 9),         write(0x16, 0x29, 1, 9),
                                  write(0x16, 0x5C, 4, b(4)),      write(0x16, 0x60, 4, b(5)),
                                  write(0x16, 0x64, 4, b(6)),      write(0x16, 0x68, 4, b(7)),
                                  write(0x16, 0x6C, 4, b(0)),      write(0x16, 0x70, 4, b(1)),
                                  write(0x16, 0x74, 4, b(2)),      write(0x16, 0x78, 4, b(3)),
                                  write(0x16, 0x7C, 1, 9),         write(0x16, 0x7D, 1, 9),
                                  write(0x0C, 0x67, 1, 1),         write(0x0C, 0x6C, 2, 0x10),
                                  write(0x0C, 0x68, 2, 1080),      write(0x0C, 0x6A, 2, 1080),
                                  write(0x17, 0x74, 4, 0xF4)}));
}

TEST_F(FlipRotationTest, ModeZeroStopsTheEngineWithTheInputLinePitch) {
    // A recognizable value that no buffer calculation here produces, so the last check can tell an
    // untouched register from a rewritten one.
    board->chip().write(0x0B, 0x08, 4, 0x12345678);
    Set90degreeRotationC812(0, 0, 1920, 1080, 1920, 1080);
    auto b = [](int k) { return rotation_buffer(0, k); };
    // Pitch 15 comes from the input line, 1920 x 4 / 512. The list ends with the engine registers,
    // with no frame wait after them.
    EXPECT_THAT(last_writes(14),
                ElementsAreArray({write(0x0B, 0x28, 1, 15), write(0x0B, 0x29, 1, 15),
                                  write(0x0B, 0x5C, 4, b(4)), write(0x0B, 0x60, 4, b(5)),
                                  write(0x0B, 0x64, 4, b(6)), write(0x0B, 0x68, 4, b(7)),
                                  write(0x0B, 0x6C, 4, b(0)), write(0x0B, 0x70, 4, b(1)),
                                  write(0x0B, 0x74, 4, b(2)), write(0x0B, 0x78, 4, b(3)),
                                  write(0x0B, 0x7C, 1, 15), write(0x0B, 0x7D, 1, 15),
                                  write(0x01, 0x67, 1, 0), write(0x01, 0x6C, 2, 0x10)}));
    EXPECT_EQ(reg(0, 0x0B, 0x08, 4), 0x12345678u) << "the builder restores the read addresses";
}

TEST_F(FlipRotationTest, OtherModesOnlyProgramTheTransposedWindow) {
    Set90degreeRotationC812(0, 3, 1920, 1080, 1920, 1080);
    std::vector<sim::ChipRequest> w = writes();
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back(), write(0x04, 0x0E, 2, 1080)) << "no buffer, engine or frame wait after it";
}

} // namespace
} // namespace c812::test
