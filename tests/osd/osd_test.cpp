/*
 * Checks the on-screen display layer by the register writes it sends to the chip and by the bytes
 * its fills leave in plane memory. Most tests run against the simulated board, whose request log
 * is emptied after set-up so that writes() returns the tested call's writes in order. That order
 * is compared exactly, since a fill must be programmed before it is started and window changes sit
 * inside an update bracket on register 0x04. A scripted FakeChip stands in where the fill engine
 * has to stay busy for good.
 */
#include "osd/osd.h"

#include "support/fake_chip.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

constexpr std::uint32_t kPlane0 = 0xEB00000;
constexpr std::uint32_t kPitch = 2048;

sim::ChipRequest write(int bank, int reg, int width, std::uint32_t value) {
    return {Kind::write, bank, reg, width, value, false};
}

class OsdTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        g.ST_OSDAD[0] = g.PS_OSDSAD0;
        g.ST_OSDAD[1] = g.PS_OSDSAD1;
        forget_output();
        board->clear_requests();
    }

    // Reads are left out because status polling adds a varying number of them, which would upset
    // an exact comparison.
    std::vector<sim::ChipRequest> writes() const {
        std::vector<sim::ChipRequest> w;
        for (const sim::ChipRequest& r : board->requests())
            if (r.kind == Kind::write)
                w.push_back(r);
        return w;
    }
    // One byte a pixel and 2048 bytes a line, counted from the plane's start address.
    std::uint8_t plane_byte(std::uint32_t plane, int x, int y) const {
        return board->chip().ddr().read(plane + static_cast<std::uint32_t>(x) +
                                        static_cast<std::uint32_t>(y) * kPitch);
    }
};

TEST(OsdPalette, RuledEntriesAndTheTwentyFixedOnes) {
    struct Entry {
        int index;
        std::uint8_t red, green, blue;
    };
    // Outside entries 0 to 9 and 246 to 255, the index gives the colour: bits 0 to 2 are red in
    // steps of 0x20, bits 3 to 5 green in steps of 0x20, and bits 6 and 7 blue in steps of 0x40.
    // Index 239 is red 7, green 5, blue 3, that is E0 A0 C0. Entries 7 and 9 break the rule, so
    // they show that the fixed ones win.
    const Entry entries[] = {
        {0, 0x00, 0x00, 0x00},   {7, 0xC0, 0xC0, 0xC0},   {9, 0xA6, 0xCA, 0xF0},
        {10, 0x40, 0x20, 0x00},  {63, 0xE0, 0xE0, 0x00},  {64, 0x00, 0x00, 0x40},
        {239, 0xE0, 0xA0, 0xC0}, {245, 0xA0, 0xC0, 0xC0}, {246, 0xFF, 0xFB, 0xF0},
        {249, 0xFF, 0x00, 0x00}, {252, 0x00, 0x00, 0xFF}, {255, 0xFF, 0xFF, 0xFF},
    };
    for (const Entry& e : entries) {
        const std::size_t at = static_cast<std::size_t>(3 * e.index);
        EXPECT_EQ(Osd_Palette[at], e.red) << "entry " << e.index;
        EXPECT_EQ(Osd_Palette[at + 1], e.green) << "entry " << e.index;
        EXPECT_EQ(Osd_Palette[at + 2], e.blue) << "entry " << e.index;
    }
}

TEST_F(OsdTest, SetUpProgramsBothPlanesInOrderThenClearsThem) {
    set_osd();
    std::vector<sim::ChipRequest> expected;
    for (int plane = 0; plane < 2; ++plane) {
        const int bank = plane == 0 ? 0x02 : 0x0D;
        expected.insert(expected.end(), {write(0x00, 0x1D, 1, 0x40), write(0x00, 0x1E, 1, 0),
                                         write(bank, 0x1B, 1, 16), write(0x00, 0x2E, 1, 16),
                                         write(0x00, 0x30, 1, 16), write(0x00, 0x31, 1, 15),
                                         write(0x00, 0x1F, 1, 1)});
        for (int reg : {0x0B, 0x0C, 0x0D})
            expected.push_back(write(bank, reg, 1, 0x15));
        expected.push_back(write(bank, 0x0E, 1, 0xEF));
        for (int reg : {0x20, 0x21, 0x22, 0x26, 0x27, 0x28, 0x2C, 0x2D, 0x2E})
            expected.push_back(write(bank, reg, 1, 0x20));
        for (int reg : {0x32, 0x33, 0x34})
            expected.push_back(write(bank, reg, 1, 0x40));
        for (int reg : {0x23, 0x24, 0x25, 0x29, 0x2A, 0x2B, 0x2F, 0x30, 0x31, 0x35, 0x36, 0x37})
            expected.push_back(write(bank, reg, 1, 0));
    }
    // Both planes are cleared after both are programmed, not in turn. The size registers take 1919
    // and 1079 for 1920x1080, and the write of 1 to 0x1E that starts the fill comes last.
    for (std::uint32_t plane : {kPlane0, 0xEE00000u})
        expected.insert(expected.end(), {write(0x00, 0x20, 2, 239), write(0x00, 0x33, 2, 1919),
                                         write(0x00, 0x35, 2, 1079), write(0x00, 0x26, 4, plane),
                                         write(0x00, 0x1E, 1, 1)});
    EXPECT_THAT(writes(), ElementsAreArray(expected));
    EXPECT_EQ(console.out, "set_osd():Start...\nset_osd():End...\n");
    for (std::uint32_t plane : {kPlane0, 0xEE00000u}) {
        // The first and last pixel of the picture area show that the clear covered it from corner
        // to corner.
        EXPECT_EQ(plane_byte(plane, 0, 0), 239);
        EXPECT_EQ(plane_byte(plane, 1919, 1079), 239);
    }
}

TEST_F(OsdTest, PaintFillsExactlyTheRectangleAndWaitsForTheEngine) {
    board->chip().write(0x00, 0x2E, 1, 16); // the fill pitch, as set-up leaves it
    board->clear_requests();
    // The arguments are x, width, y, height, colour and plane: 3 by 2 pixels at (10, 20). The
    // address offset is 10 + 20 * 2048 = 40970, and the size registers get 2 and 1.
    osd_paint(10, 3, 20, 2, 252, 0);
    EXPECT_THAT(writes(),
                ElementsAreArray(
                    {write(0x00, 0x20, 2, 252), write(0x00, 0x33, 2, 2), write(0x00, 0x35, 2, 1),
                     write(0x00, 0x26, 4, kPlane0 + 10 + 20 * kPitch), write(0x00, 0x1E, 1, 1)}));
    for (int y : {20, 21})
        for (int x : {10, 11, 12})
            EXPECT_EQ(plane_byte(kPlane0, x, y), 252) << x << "," << y;
    // The pixels just left, right and below must keep their old 0; an off-by-one in the size
    // registers would colour one of them.
    EXPECT_EQ(plane_byte(kPlane0, 9, 20), 0);
    EXPECT_EQ(plane_byte(kPlane0, 13, 20), 0);
    EXPECT_EQ(plane_byte(kPlane0, 10, 22), 0);
    // The engine was idle when the wait ended.
    const sim::ChipRequest& last = board->requests().back();
    EXPECT_EQ(last.kind, Kind::read);
    EXPECT_EQ(last.reg, 0x2C);
    EXPECT_EQ(last.value & 1, 0u);
}

TEST_F(OsdTest, AFillThatNeverEndsIsWaitedForOnlyUpToItsBound) {
    FakeChip chip;
    // Bit 0 of register 0x2C means busy, so a constant 1 is an engine that does not finish.
    chip.on_read = [](int bank, int reg, int) -> std::optional<std::uint32_t> {
        if (bank == 0x00 && reg == 0x2C)
            return 1;
        return std::nullopt;
    };
    use_devices(chip);
    open_chip();
    int status_reads = 0;
    const std::int64_t before = clock.now_us();
    forget_output();
    osd_paint(0, 1, 0, 1, 239, 0);
    // Counts trace lines that start with a read of the status register; rfind from position 0 is a
    // prefix test.
    for (const std::string& line : take_trace())
        status_reads += line.rfind("R 00 2C 1", 0) == 0;
    EXPECT_EQ(status_reads, 2000);
    // 2000 polls within 20000 microseconds of the fixture's clock leave at most 10 for a poll on
    // average.
    EXPECT_LE(clock.now_us() - before, 20000);
}

TEST_F(OsdTest, OnShowsThePlaneInItsWindowWithinOneOsdUpdate) {
    // With the other bits already set, the write of 0xFF below shows that they are kept when the
    // plane is shown.
    board->chip().write(0x02, 0x09, 1, 0xFF);
    board->clear_requests();
    // The window starts at 5 + 192 - 6 = 191 across and 7 + 41 + 1 = 49 down. 0x101 does not fit
    // its one-byte level register, so just the low byte, 1, is expected there.
    osd_on(5, 300, 7, 400, 1, 0x101, 2, 3, 0);
    const std::vector<sim::ChipRequest> w = writes();
    // Guards the indexing below: the twelve compared writes plus the last two need at least 14.
    ASSERT_GE(w.size(), 14u);
    EXPECT_THAT(std::vector<sim::ChipRequest>(w.begin(), w.begin() + 12),
                ElementsAreArray({write(0x00, 0x04, 2, 3), write(0x02, 0x17, 4, kPlane0),
                                  write(0x02, 0x0F, 2, 5 + 192 - 6), write(0x02, 0x11, 2, 300),
                                  write(0x02, 0x13, 2, 7 + 41 + 1), write(0x02, 0x15, 2, 400),
                                  write(0x02, 0x09, 1, 0xFF), write(0x02, 0x0B, 1, 1),
                                  write(0x02, 0x0C, 1, 2), write(0x02, 0x0D, 1, 3),
                                  write(0x02, 0x0E, 1, 239), write(0x00, 0x04, 2, 1)}));
    EXPECT_EQ(w.back(), write(0x00, 0x04, 2, 0));
    EXPECT_EQ(w[w.size() - 2], write(0x17, 0x74, 4, 0xF4)); // one output frame in between
}

TEST_F(OsdTest, OnWithoutTransparencySetsTheThreeLevelsTo238) {
    // The levels 1, 2 and 3 passed in must be ignored here. Plane 1 has its registers in bank
    // 0x0D.
    osd_on(0, 1920, 0, 1080, 0, 1, 2, 3, 1);
    for (int reg : {0x0B, 0x0C, 0x0D})
        EXPECT_EQ(board->chip().stored(0x0D, reg), 0xEE) << reg;
    EXPECT_EQ(board->chip().stored(0x0D, 0x17, 4), 0xEE00000u);
}

TEST_F(OsdTest, OffClearsOnlyTheShownBit) {
    // 0x13 has bits 0, 1 and 4 set. Turning the plane off must clear bit 1 alone, which leaves
    // 0x11.
    board->chip().write(0x0D, 0x09, 1, 0x13);
    board->clear_requests();
    osd_off(1);
    const std::vector<sim::ChipRequest> w = writes();
    // The register change sits between the writes of 3 and 1 to 0x04, and the closing 0 comes
    // last. w[3] is left unchecked.
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], write(0x00, 0x04, 2, 3));
    EXPECT_EQ(w[1], write(0x0D, 0x09, 1, 0x11));
    EXPECT_EQ(w[2], write(0x00, 0x04, 2, 1));
    EXPECT_EQ(w[4], write(0x00, 0x04, 2, 0));
}

TEST_F(OsdTest, InhibitFlagKeepsTheOtherControlBits) {
    // From 0xFF the first call clears bits 0 to 2 and keeps the inhibit flag, bit 5, giving 0xF8;
    // the second clears bit 5 as well, giving 0xD8. Bit 0 starts a fill when written to 0x1E, so a
    // leftover 1 would set the engine off. The second argument goes to 0x1F cut to a byte, 0x1FE
    // becoming 0xFE.
    g.OSDCT = 0xFF;
    osd_write_inh_ct(1, 0x1FE);
    EXPECT_EQ(g.OSDCT, 0xF8);
    osd_write_inh_ct(0, 1);
    EXPECT_EQ(g.OSDCT, 0xD8);
    EXPECT_THAT(writes(), ElementsAreArray({write(0x00, 0x1E, 1, 0xF8), write(0x00, 0x1F, 1, 0xFE),
                                            write(0x00, 0x1E, 1, 0xD8), write(0x00, 0x1F, 1, 1)}));
    EXPECT_EQ(osd_swap_memplane(7), 7);
}

TEST_F(OsdTest, PaletteLoadsAllEntriesIntoBothPlanes) {
    osd_write_plt();
    for (int plane = 0; plane < 2; ++plane) {
        // Pixels compare as blue, green, red, the reverse of Osd_Palette: entry 239 is E0 A0 C0 in
        // the table and C0 A0 E0 here.
        EXPECT_EQ(board->chip().osd().palette(plane, 239), (sim::Pixel{0xC0, 0xA0, 0xE0}));
        EXPECT_EQ(board->chip().osd().palette(plane, 9), (sim::Pixel{0xF0, 0xCA, 0xA6}));
        EXPECT_EQ(board->chip().stored(plane == 0 ? 0x02 : 0x0D, 0x0A), 64);
    }
    // 256 entries of three colour bytes make 768 writes for a plane, and two more writes go with
    // them.
    EXPECT_EQ(writes().size(), 2u * (1 + 768 + 1));
}

} // namespace
} // namespace c812::test
