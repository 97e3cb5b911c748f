#include "core/chip_access.h"
#include "core/chip_registers.h"

#include "app/startup.h"
#include "support/case_name.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ChipAccessTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        // Opening the chip selects bank 0. Dropping that output lets each trace start with the
        // access under test, while the cached bank stays 0.
        forget_output();
    }
};

struct WordCase {
    // Bank, register and width, one byte each: 0x177C04 is 4 bytes at register 0x7C of bank 0x17.
    int word;
    int channel;
    const char* select; // the selection the access needs
    const char* read;   // the start of its read line
};

class ChannelOffsetTest : public ChipAccessTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ChannelOffsetTest, ReadsTheBankOfTheChannel) {
    const WordCase& c = GetParam();
    read_C812(c.word, c.channel);
    auto trace = take_trace();
    // Two lines are certain because bank 0 is selected at the start and no case ends up in bank 0,
    // so each read needs a selection first.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], c.select);
    EXPECT_THAT(trace[1], StartsWith(c.read));
}

// Channel 1 adds 0x0B to the bank, and the sum wraps at 8 bits: 0x17 becomes 0x22, while 0xF8 +
// 0x0B = 0x103 becomes 0x03. Channels other than 1, here 0, 2 and -1, leave the bank as it is.
INSTANTIATE_TEST_SUITE_P(Words, ChannelOffsetTest,
                         ::testing::Values(WordCase{0x177C04, 0, "S 17", "R 17 7C 4 "},
                                           WordCase{0x177C04, 1, "S 22", "R 22 7C 4 "},
                                           WordCase{0x0B0801, 1, "S 16", "R 16 08 1 "},
                                           WordCase{0x090C02, 1, "S 14", "R 14 0C 2 "},
                                           WordCase{0xF81003, 1, "S 03", "R 03 10 3 "},
                                           WordCase{0xFF2001, 1, "S 0A", "R 0A 20 1 "},
                                           WordCase{0x090801, 2, "S 09", "R 09 08 1 "},
                                           WordCase{0x090801, -1, "S 09", "R 09 08 1 "}),
                         [](const auto& info) {
                             // The channel has to be part of the name: 0x177C04 and 0x090801 each
                             // occur twice, and gtest needs unique names.
                             return "Word" + name_hex(static_cast<unsigned>(info.param.word), 6) +
                                    "Channel" + name_number(info.param.channel);
                         });

TEST_F(ChipAccessTest, WritesUseTheSameSplitAndReportSuccess) {
    EXPECT_EQ(write_C812(0x070902, 0x1234, 1), 1);
    EXPECT_EQ(write_C812(0x070901, 0x56, 0), 1);
    EXPECT_THAT(take_trace(),
                ElementsAre("S 12", "W 12 09 2 00001234", "S 07", "W 07 09 1 00000056"));
    EXPECT_EQ(board->chip().stored(0x12, 0x09, 2), 0x1234u);
}

TEST_F(ChipAccessTest, OneBankCostsOneSelection) {
    read_C812(0x177C04, 0);
    write_C812(0x177804, 0x40, 0);
    read_C812(0x170804, 0);
    read_C812(0x000402, 0); // bank 0, selected at start
    read_C812(0x000402, 0);
    // Reads and writes share the cached bank, so the three accesses to bank 0x17 need one
    // selection. Bank 0 must then be selected again because 0x17 has replaced it.
    EXPECT_THAT(take_trace(), ElementsAre("S 17", "R 17 7C 4 00000000", "W 17 78 4 00000040",
                                          "R 17 08 4 00000000", "S 00", "R 00 04 2 00000000",
                                          "R 00 04 2 00000000"));
}

TEST_F(ChipAccessTest, AlternatingBanksSelectOnEveryAccess) {
    for (int i = 0; i < 2; ++i) {
        read_C812(0x1A0802, 0);
        read_C812(0x070901, 0);
    }
    auto trace = take_trace();
    // Four accesses with two lines each, so the selections stand at the even positions.
    ASSERT_EQ(trace.size(), 8u);
    EXPECT_EQ(trace[0], "S 1A");
    EXPECT_EQ(trace[2], "S 07");
    EXPECT_EQ(trace[4], "S 1A");
    EXPECT_EQ(trace[6], "S 07");
}

TEST_F(ChipAccessTest, StartUpSelectionIsUnconditional) {
    // Repeating the bank already cached must still send a selection, unlike the ordinary access
    // path.
    Set_C81x_Bank_Backup(0);
    Set_C81x_Bank_Backup(0);
    EXPECT_THAT(take_trace(), ElementsAre("S 00", "S 00"));
}

TEST_F(ChipAccessTest, UnbankedAccessGoesToTheSelectedBankAndKeepsTheCache) {
    read_C812(0x051001, 0);
    take_trace();
    // Written straight into the simulated chip, which leaves no trace line. The value can then be
    // found only if the unbanked read lands in bank 0x05.
    board->chip().write(0x05, 0x40, 1, 0x5A);
    EXPECT_EQ(C81x_VIOC_Reg_Read(0x30, 0x40, 1), 0x5A);
    EXPECT_EQ(C81x_VIOC_Reg_Write(0x30, 0x41, 1, 0x33), 1);
    EXPECT_EQ(g.C81x_Bank_Backup, 0x05);
    // No selection may appear for this read: the unbanked accesses left both the chip and the
    // cache at bank 0x05.
    read_C812(0x051001, 0);
    EXPECT_THAT(take_trace(),
                ElementsAre("R 05 40 1 0000005A", "W 05 41 1 00000033", "R 05 10 1 00000000"));
    EXPECT_EQ(board->chip().stored(0x05, 0x41), 0x33);
}

TEST_F(ChipAccessTest, RawAccessAppliesNoChannelOffset) {
    C81x_VIOC_Reg_Write(0x05, 0x10, 1, 0x7E);
    EXPECT_EQ(C81x_VIOC_Reg_Read(0x05, 0x10, 1), 0x7E);
    EXPECT_THAT(take_trace(), ElementsAre("S 05", "W 05 10 1 0000007E", "R 05 10 1 0000007E"));
}

TEST_F(ChipAccessTest, ARawWriteToTheBankRegisterMovesTheCache) {
    EXPECT_EQ(C81x_VIOC_Reg_Write(0x17, 0x00, 1, 0x05), 1);
    EXPECT_EQ(g.C81x_Bank_Backup, 0x05);
    read_C812(kInputChangeStatus, 0);
    // Register 0x00 selects the bank, so the write shows up as a selection: S 17 for the bank
    // passed in, then S 05 for the value written. If the cache did not follow, the next read would
    // take bank 0x17 as current and read from bank 0x05.
    EXPECT_THAT(take_trace(), ElementsAre("S 17", "S 05", "S 17", StartsWith("R 17 7C 4 ")));
    // Unbanked, the write selects a bank just the same.
    C81x_VIOC_Reg_Write(kUnbanked, 0x00, 1, 0x09);
    read_C812(0x090801, 0);
    EXPECT_THAT(take_trace(), ElementsAre("S 09", "R 09 08 1 00000000"));
}

TEST_F(ChipAccessTest, AReadCarriesOnlyItsWidth) {
    // The lowest byte goes to the lowest register: 0xDD to 0x10 and 0xAA to 0x13. Narrower reads
    // return the low bytes with zeros above them.
    write_C812(0x051004, static_cast<int>(0xAABBCCDDu), 0);
    EXPECT_EQ(read_C812(0x051001, 0), 0xDD);
    EXPECT_EQ(read_C812(0x051002, 0), 0xCCDD);
    EXPECT_EQ(read_C812(0x051003, 0), 0xBBCCDD);
    EXPECT_EQ(static_cast<std::uint32_t>(read_C812(0x051004, 0)), 0xAABBCCDDu);
    EXPECT_EQ(read_C812(0x051301, 0), 0xAA);
}

class ChipFaultTest : public SimFixture {
  protected:
    void start_with(sim::DeviceSetting chip) {
        sim::BoardConfig config = sim::default_board_config();
        config.chip = chip;
        reset(config);
        open_chip();
    }
    // The chip's lines on standard error (the GPIO driver node is not made here).
    std::string chip_errors() const {
        std::istringstream in(console.err);
        std::string lines;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("/dev/C812VOD"))
                lines += line + "\n";
        return lines;
    }
};

TEST_F(ChipFaultTest, AbsentDeviceReadsAndWritesZero) {
    start_with({false, 0});
    EXPECT_LT(g.C81x_fd, 0);
    for (int word : {0x177C04, 0x000402, 0x1A0802, 0x303001}) {
        EXPECT_EQ(read_C812(word, 0), 0);
        EXPECT_EQ(read_C812(word, 1), 0);
        EXPECT_EQ(write_C812(word, 0x55, 0), 0);
    }
    EXPECT_EQ(C81x_VIOC_Reg_Write(0x00, 0x07, 1, 1), 0);
    EXPECT_THAT(take_trace(), IsEmpty());
    EXPECT_THAT(board->requests(), IsEmpty());
    EXPECT_EQ(chip_errors(), "/dev/C812VOD: cannot open: No such file or directory\n");
}

TEST_F(ChipFaultTest, AFailedReadClosesTheDeviceForGood) {
    start_with({true, 3}); // the start-up selection, then S 17, then the read fails
    board->chip().write(0x17, 0x08, 1, 0x5A);
    EXPECT_EQ(read_C812(0x170801, 0), 0);
    EXPECT_LT(g.C81x_fd, 0);
    EXPECT_EQ(read_C812(0x170801, 0), 0);
    EXPECT_EQ(write_C812(0x070901, 1, 0), 0);
    EXPECT_EQ(C81x_VIOC_Reg_Read(0x30, 0x08, 1), 0);
    EXPECT_THAT(take_trace(), ElementsAre("S 00", "S 17", "R 17 08 1 00000000 FAIL"));
    EXPECT_EQ(board->requests().size(), 3u);
    // Said once, when the device closes.
    EXPECT_EQ(chip_errors(), "/dev/C812VOD: request failed, device closed: Input/output error\n");
}

TEST_F(ChipFaultTest, AFailedSelectionKeepsTheCacheAndWritesNothing) {
    start_with({true, 2});
    EXPECT_EQ(write_C812(0x070901, 0x18, 0), 0);
    // The cache holds the new bank although its selection failed.
    EXPECT_EQ(g.C81x_Bank_Backup, 0x07);
    EXPECT_THAT(take_trace(), ElementsAre("S 00", "S 07 FAIL"));
    EXPECT_EQ(board->chip().stored(0x07, 0x09), 0);
}

TEST_F(ChipFaultTest, AFailedWriteReportsZero) {
    start_with({true, 2});
    EXPECT_EQ(C81x_VIOC_Reg_Write(0x00, 0x07, 1, 1), 0); // bank 0 is cached: the write itself fails
    // The failed write has closed the device, so this one returns 0 without a trace line.
    EXPECT_EQ(write_C812(0x000701, 0, 0), 0);
    EXPECT_THAT(take_trace(), ElementsAre("S 00", "W 00 07 1 00000001 FAIL"));
}

} // namespace
} // namespace c812::test
