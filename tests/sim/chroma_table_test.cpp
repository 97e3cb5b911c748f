/*
 * Checks the chroma tables that ChipModel keeps for its two channels, reached through bank 0x05
 * for channel 0 and bank 0x10 for channel 1. The index register takes the low byte and then the
 * high byte, and the data port passes an entry in four bytes, least significant first, before
 * moving to the next. The helpers follow that order, and the tests compare the port with the
 * stored tables.
 */
#include "sim/chip_model.h"
#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace c812::sim {
namespace {

class ChromaTableTest : public ::testing::Test {
  protected:
    // Index 1181 (0x49D) goes out as 0x9D and then 0x04; the order decides which half each byte
    // fills.
    void set_index(int bank, int index) {
        chip.write(bank, 0x4C, 1, index & 0xFF);
        chip.write(bank, 0x4C, 1, index >> 8);
    }
    void write_entry(int bank, std::uint32_t entry) {
        for (int byte = 0; byte < 4; ++byte)
            chip.write(bank, 0x4D, 1, (entry >> (8 * byte)) & 0xFF);
    }
    std::uint32_t read_entry(int bank) {
        std::uint32_t entry = 0;
        // Each read moves the port on by a byte, so an entry has to be read in full to stay
        // aligned.
        for (int byte = 0; byte < 4; ++byte)
            entry |= chip.read(bank, 0x4D, 1) << (8 * byte);
        return entry;
    }

    ManualClock clock;
    ChipModel chip{clock};
};

TEST_F(ChromaTableTest, IndexLowThenHighAndADataPortThatMovesOnPerEntry) {
    chip.write(0x05, 0x4B, 1, 7);
    set_index(0x05, 18 * 64 + 29);
    write_entry(0x05, 0x000481E0);
    write_entry(0x05, 0x40000000);
    EXPECT_EQ(chip.chroma_table(0)[18 * 64 + 29], 0x000481E0u);
    EXPECT_EQ(chip.chroma_table(0)[18 * 64 + 30], 0x40000000u);
    EXPECT_EQ(chip.chroma_table(1)[18 * 64 + 29], 0u) << "channel 1 has its own table";

    // Writing two entries moved the index past them, so it is set again before they are read back.
    set_index(0x05, 18 * 64 + 29);
    EXPECT_EQ(read_entry(0x05), 0x000481E0u);
    EXPECT_EQ(read_entry(0x05), 0x40000000u);
}

TEST_F(ChromaTableTest, ChannelOneBehindItsOwnBankAndTheIndexWrapsAtTheEnd) {
    chip.write(0x10, 0x4B, 1, 2);
    set_index(0x10, 4095);
    write_entry(0x10, 0x11223344);
    write_entry(0x10, 0x55667788);
    EXPECT_EQ(chip.chroma_table(1)[4095], 0x11223344u);
    EXPECT_EQ(chip.chroma_table(1)[0], 0x55667788u);
}

// Without the write to 0x4B, the 0x45 sent by set_index would pair up as the high byte of the
// abandoned 0x12.
TEST_F(ChromaTableTest, TheControlRegisterStartsANewIndex) {
    chip.write(0x05, 0x4C, 1, 0x12); // a low byte left without its high byte
    chip.write(0x05, 0x4B, 1, 7);
    set_index(0x05, 0x345);
    write_entry(0x05, 0xCAFE);
    EXPECT_EQ(chip.chroma_table(0)[0x345], 0xCAFEu);
}

} // namespace
} // namespace c812::sim
