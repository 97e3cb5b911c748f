#include "hostlink/register_console.h"

#include "hostlink/framing.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// With tag 0x20, register 0x05 holds 0x25; the same register of a device with tag 0x30 holds 0x35.
struct Fitted {
    int bus;
    int address;
    int tag; // register r holds r ^ tag
};

// In the typed lines the receivers are IT6605_1 and IT6605_2, the transmitters IT6613_1 and
// IT6613_2. Both receivers answer at address 0x90 and differ only in their bus, so an address
// alone does not identify a device.
constexpr Fitted kReceiver1{0, 0x90, 0x10};
constexpr Fitted kReceiver2{1, 0x90, 0x20};
constexpr Fitted kTransmitter1{1, 0x98, 0x30};
constexpr Fitted kTransmitter2{1, 0x9A, 0x40};
constexpr Fitted kFpga{0, 0xA6, 0x50};
constexpr Fitted kAllDevices[] = {kReceiver1, kReceiver2, kTransmitter1, kTransmitter2, kFpga};

class RegisterConsoleTest : public SimFixture {
  protected:
    void SetUp() override { prepare(sim::default_board_config()); }

    void prepare(const sim::BoardConfig& config) {
        reset(config);
        for (const Fitted& f : kAllDevices) {
            sim::I2cRegisterFile& device = *board->i2c(f.bus).register_file(f.address);
            for (int r = 0; r < device.size(); ++r)
                device.set_reg(r, static_cast<std::uint8_t>(r ^ f.tag));
        }
        open_chip();
        // Raw register paths: the current channel never moves the bank.
        g.PM_CHANNEL = 1;
        forget_output();
    }

    // One intake step with the line waiting; returns what was printed.
    std::string intake(const std::string& line) {
        console.send(line);
        Communicate_Device_RW();
        return console.take_out();
    }

    // The I2C messages and chip writes of the trace.
    std::vector<std::string> bus_writes() {
        std::vector<std::string> writes;
        for (const std::string& line : take_trace()) {
            // Bank selections ("S ") and chip reads ("R ") are left out. Taking the trace also
            // empties it, so each call covers just the lines sent since the one before.
            if (line.rfind("I ", 0) == 0 || line.rfind("W ", 0) == 0)
                writes.push_back(line);
        }
        return writes;
    }

    std::uint8_t reg(const Fitted& f, int r) {
        return board->i2c(f.bus).register_file(f.address)->reg(r);
    }
};

struct MessageCase {
    const char* line;
    const char* out;
};

TEST_F(RegisterConsoleTest, IncompleteLinesPrintTheirMessageAndTouchNothing) {
    // Numbers count only with 0x in front: "10" is no address and "= 20" no data. A chip line
    // needs its bank in addition, and a chip write a width from 1 to 4. Four bytes from 0xFE would
    // end at 0x101, and two from 0xFF at 0x100, hence the last two refusals; 0xFC with four bytes
    // ends at 0xFF and is accepted in the chip write test.
    const MessageCase cases[] = {
        {"read IT6605_1\n", "Input format error,no read register address !\n"},
        {"read 0x05\n", "Input format error,no read device !\n"},
        {"read C812A\n", "Input format error,no read BANK !\n"},
        {"read C812A 0x10\n", "Input format error,no read BANK !\n"},
        {"write IT6613_1 10 =0x20\n", "Input format error,no write regsiter address !\n"},
        {"write IT6613_1 0x10\n", "Input format error,no write data !\n"},
        {"write IT6613_1 0x10 = 20\n", "Input format error,no write data !\n"},
        {"write 0x10 = 0x20\n", "Input format error,no device !\n"},
        {"write C812A 0x78 = 0x40 4\n", "Input format error,no BANK !\n"},
        // The width is the digit before the line end; the driver moves 1 to 4 bytes.
        {"write C812A BANK23 0x78 = 0x40\n", "Input format error,no write width !\n"},
        {"write C812A BANK23 0x78 = 0x40\r\n", "Input format error,no write width !\n"},
        {"write C812A BANK23 0x78 = 0x40 8\n", "Input format error,no write width !\n"},
        {"write C812A BANK23 0x78 = 0x40 4 \n", "Input format error,no write width !\n"},
        // A transfer never wraps from register 0xFF into the bank selection.
        {"write C812A BANK23 0xFE = 0x1234 4\n", "Input format error,write past register 0xFF !\n"},
        {"write C812A BANK23 0xFF = 0x12 2\r\n", "Input format error,write past register 0xFF !\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(intake(c.line), c.out);
        // The trace must be completely empty: a refused line may not even select a bank.
        EXPECT_THAT(take_trace(), IsEmpty());
        EXPECT_EQ(console.err, "");
    }
}

TEST_F(RegisterConsoleTest, ReadsSingleRegisters) {
    // A receiver and a transmitter on one line are both read, the receiver first. Of two devices
    // of the same kind only number 1 is read, even when number 2 is typed before it. A single
    // digit counts as the high one, so "0x5" reads register 0x50, which holds 0x50 ^ 0x30 = 0x60.
    const MessageCase cases[] = {
        {"read IT6605_1 0x05\n", "IT6605_1 REG 0x5 = 0x15\r\n"},
        {"read IT6605_2 IT6613_1 0x05\n", "IT6605_2 REG 0x5 = 0x25\r\nIT6613_1 REG 0x5 = 0x35\r\n"},
        {"read IT6613_1 0x00\n", "IT6613_1 REG 0x0 = 0x30\r\n"},
        {"read IT6613_2 0XfE\n", "IT6613_2 REG 0xFE = 0xBE\r\n"},
        {"read front FPGA 0x8A\n", "Front FPGA REG 0x8A = 0xDA\r\n"},
        // The first device named wins, a receiver aside.
        {"read IT6613_2 IT6613_1 0x01\n", "IT6613_1 REG 0x1 = 0x31\r\n"},
        {"read IT6605_2 IT6605_1 0x01\n", "IT6605_1 REG 0x1 = 0x11\r\n"},
        // Digits past the line read as 0, so do characters that are no hex digits.
        {"read IT6613_1 0x5\n", "IT6613_1 REG 0x50 = 0x60\r\n"},
        {"read IT6613_1 0x5", "IT6613_1 REG 0x50 = 0x60\r\n"},
        {"read IT6613_1 0xg1\n", "IT6613_1 REG 0x1 = 0x31\r\n"},
        // A line with "read" is never a write.
        {"read write IT6613_1 0x02 = 0x77\n", "IT6613_1 REG 0x2 = 0x32\r\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(intake(c.line), c.out);
        EXPECT_EQ(console.err, "");
    }
    // The line with both words ended in "= 0x77", but the register still holds its filling, 0x02 ^
    // 0x30.
    EXPECT_EQ(reg(kTransmitter1, 0x02), 0x32);
}

TEST_F(RegisterConsoleTest, AReceiverReadIsOneIndexAndOneReadMessage) {
    intake("read IT6605_2 0x5A\n");
    // The trace gives bus, address, direction and bytes. The index 5A goes out in one message, and
    // a single read message brings back 0x5A ^ 0x20 = 7A.
    EXPECT_THAT(take_trace(), ElementsAre("I 1 90 W 5A", "I 1 90 R 7A"));
}

// Builds the text expected for registers 0 to count - 1. Numbers are printed without leading
// zeros, as the console does, so register 5 appears as 0x5.
std::string register_lines(const char* label, const Fitted& f, int count) {
    std::string text;
    for (int r = 0; r < count; ++r) {
        char line[48];
        std::snprintf(line, sizeof line, "%s REG 0x%X = 0x%X\r\n", label, r, r ^ f.tag);
        text += line;
    }
    return text;
}

TEST_F(RegisterConsoleTest, ReadsEveryRegisterOfADevice) {
    struct Case {
        const char* line;
        std::string out;
    };
    // The FPGA ends at register 0x8A, which makes 139 lines; the other devices have 256. With two
    // devices on the line, the whole list of the receiver comes before that of the transmitter.
    const Case cases[] = {
        {"read front FPGA ALL\n", register_lines("Front FPGA", kFpga, 139)},
        {"read IT6605_2 all\n", register_lines("IT6605_2", kReceiver2, 256)},
        {"read IT6605_1 IT6613_2 ALL\n", register_lines("IT6605_1", kReceiver1, 256) +
                                             register_lines("IT6613_2", kTransmitter2, 256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(intake(c.line), c.out);
    }
}

TEST_F(RegisterConsoleTest, WritesSingleRegisters) {
    struct Case {
        const char* line;
        const char* out;
        std::vector<std::string> writes;
    };
    // Each write is one message holding the register and then the data. Hex digits and the x may
    // be typed in either case; the echo prints the digits in capitals.
    const Case cases[] = {
        {"write IT6613_2 0x10 = 0x20\n", "IT6613_2 REG 0x10 = 0x20\r\n", {"I 1 9A W 10 20"}},
        {"write IT6605_1 0x3f = 0Xc4\n", "IT6605_1 REG 0x3F = 0xC4\r\n", {"I 0 90 W 3F C4"}},
        {"write IT6605_2 IT6613_1 0x01 = 0x02\n",
         "IT6605_2 REG 0x1 = 0x2\r\nIT6613_1 REG 0x1 = 0x2\r\n",
         {"I 1 90 W 01 02", "I 1 98 W 01 02"}},
        {"write front FPGA 0x8A = 0xff\n", "Front FPGA REG 0x8A = 0xFF\r\n", {"I 0 A6 W 8A FF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(intake(c.line), c.out);
        EXPECT_EQ(bus_writes(), c.writes);
    }
    // Read after all cases have run, which works because no two of them write the same register of
    // the same device.
    EXPECT_EQ(reg(kTransmitter2, 0x10), 0x20);
    EXPECT_EQ(reg(kReceiver1, 0x3F), 0xC4);
    EXPECT_EQ(reg(kReceiver2, 0x01), 0x02);
    EXPECT_EQ(reg(kTransmitter1, 0x01), 0x02);
    EXPECT_EQ(reg(kFpga, 0x8A), 0xFF);
}

TEST_F(RegisterConsoleTest, WritesChipRegistersRawWithTheTypedWidth) {
    struct Case {
        const char* line;
        const char* out;
        std::vector<std::string> writes;
    };
    // Banks are typed in decimal, so BANK23 is 17 in the trace and BANK12 is 0C. The width decides
    // how many low bytes go out: 0xbeef with width 1 sends EF, although the echo repeats BEEF. In
    // BANK5x the x counts as a zero digit, giving bank 50, or 32 hex.
    const Case cases[] = {
        {"write C812A BANK23 0x78 = 0x40 4\n",
         "C812A REG BANK23 0x78 = 0x40 4\r\n",
         {"W 17 78 4 00000040"}},
        {"write C812A BANK5 0x10 = 0x1234 2\n",
         "C812A REG BANK5 0x10 = 0x1234 2\r\n",
         {"W 05 10 2 00001234"}},
        {"write C812A BANK12 0x2A = 0xbeef 1\n",
         "C812A REG BANK12 0x2A = 0xBEEF 1\r\n",
         {"W 0C 2A 1 000000EF"}},
        // For a write only a blank ends a one-digit bank.
        {"write C812A BANK5x 0x10 = 0x12 1\n",
         "C812A REG BANK50 0x10 = 0x12 1\r\n",
         {"W 32 10 1 00000012"}},
        // Terminals and host programs end lines with CR LF, or send the last
        // line without an end.
        {"write C812A BANK23 0x7C = 0x40 4\r\n",
         "C812A REG BANK23 0x7C = 0x40 4\r\n",
         {"W 17 7C 4 00000040"}},
        {"write C812A BANK23 0xFC = 0x40 4",
         "C812A REG BANK23 0xFC = 0x40 4\r\n",
         {"W 17 FC 4 00000040"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(intake(c.line), c.out);
        EXPECT_EQ(bus_writes(), c.writes);
    }
    EXPECT_EQ(board->chip().stored(0x17, 0x78, 4), 0x40u);
    EXPECT_EQ(board->chip().stored(0x05, 0x10, 2), 0x1234u);
    // Read two bytes wide to show that the one-byte write left register 0x2B at zero.
    EXPECT_EQ(board->chip().stored(0x0C, 0x2A, 2), 0x00EFu);
}

TEST_F(RegisterConsoleTest, DumpsABankInRowsOfSixteen) {
    // Register 0 is skipped. The dump shows C there, the number of the selected bank, so it gets
    // no test value.
    for (int r = 1; r < 0x80; ++r)
        board->chip().write(0x0C, r, 1, static_cast<std::uint32_t>(0x80 + r));
    std::string expected =
        "\r\nBANK12\r\n"
        "REG  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F \r\n"
        "00   C  81  82  83  84  85  86  87  88  89  8A  8B  8C  8D  8E  8F \r\n";
    // Rows 1 to 7 follow from the same filling: row 7, column 15 is register 0x7F and shows 0x80 +
    // 0x7F = FF.
    for (int row = 1; row < 8; ++row) {
        expected += std::to_string(row) + "0";
        for (int column = 0; column < 16; ++column) {
            char cell[8];
            std::snprintf(cell, sizeof cell, "  %02X", 0x80 + row * 16 + column);
            expected += cell;
        }
        expected += " \r\n";
    }
    expected += "\r\n";
    EXPECT_EQ(intake("read C812A BANK12\n"), expected);

    // One selection, then registers 0x00-0x7F one byte at a time.
    std::vector<std::string> trace = take_trace();
    // One selection and 128 reads. Selecting the bank again for each register would make the trace
    // longer and fail here.
    ASSERT_EQ(trace.size(), 129u);
    EXPECT_EQ(trace[0], "S 0C");
    for (int r = 0; r < 0x80; ++r) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "R 0C %02X 1 ", r);
        // Compares bank, register and width only; the values were already checked in the printed
        // dump.
        EXPECT_EQ(trace[1 + r].rfind(prefix, 0), 0u) << trace[1 + r];
    }
}

// Collects the bank numbers from the dump headings in the order printed. The start of the column
// row is part of the pattern, so a BANK echoed elsewhere is not counted.
std::vector<int> dumped_banks(const std::string& out) {
    std::vector<int> banks;
    std::regex header("\r\nBANK([0-9]+)\r\nREG  0 ");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), header);
         it != std::sregex_iterator(); ++it)
        banks.push_back(std::stoi((*it)[1]));
    return banks;
}

TEST_F(RegisterConsoleTest, TheBankNumberHasOneOrTwoDigits) {
    struct Case {
        const char* line;
        int bank;
    };
    // A blank, a slash or the end of the line closes a one-digit number, whereas a letter is taken
    // as a second digit of value 0: BANK1x is bank 10. The bank may also stand before the chip
    // name.
    const Case cases[] = {
        {"read C812A BANK5\n", 5},   {"read C812A BANK5", 5},     {"read C812A BANK5 0x00\n", 5},
        {"read C812A BANK12\n", 12}, {"read C812A BANK1x\n", 10}, {"read C812A BANK5/\n", 5},
        {"read BANK27 C812A\n", 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_THAT(dumped_banks(intake(c.line)), ElementsAre(c.bank));
    }
}

TEST_F(RegisterConsoleTest, ReadingAllOfTheChipDumpsBanks0To27) {
    std::string out = intake("read C812A ALL\n");
    // Every bank must appear once and in rising order, each with its 128 single-byte reads.
    std::vector<int> expected(28);
    for (int b = 0; b < 28; ++b)
        expected[b] = b;
    EXPECT_THAT(dumped_banks(out), ElementsAreArray(expected));
    std::vector<std::string> trace = take_trace();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.rfind("R ", 0) == 0; }),
              28 * 128);
}

TEST_F(RegisterConsoleTest, ADeviceThatDoesNotAnswerIsReportedAndTheLineGoesOn) {
    sim::BoardConfig config = sim::default_board_config();
    // Takes the first transmitter off bus 1. The board has to be prepared again for this to take
    // effect.
    config.i2c_present[{1, 0x98}] = false;
    prepare(config);

    // The line is not abandoned after the failure: a value is still printed, 0x5 instead of the
    // 0x35 the device was filled with, and the word quit is obeyed. The printed value alone
    // therefore does not show that a read succeeded.
    EXPECT_EQ(intake("read IT6613_1 0x05 quit\n"),
              "i2c read fail\nIT6613_1 REG 0x5 = 0x5\r\nquit\n");
    EXPECT_EQ(console.err,
              "C81x_I2C_READ:i2c ioctl W err: " + std::string(std::strerror(ENXIO)) + "\n");
    EXPECT_EQ(g.Quit, 1);
    EXPECT_EQ(clock.now_us(), 1'000'000);

    // The echo follows a failed write too, so the message in front of it is the only sign of the
    // failure.
    EXPECT_EQ(intake("write IT6613_1 0x04 = 0x1C\n"),
              "C81x_I2C_WRITE:i2c ch1 ioctl err id=98\nIT6613_1 REG 0x4 = 0x1C\r\n");
    // The other transmitter on the same bus still answers.
    EXPECT_EQ(intake("read IT6613_2 0x05\n"), "IT6613_2 REG 0x5 = 0x45\r\n");
}

TEST_F(RegisterConsoleTest, AConsoleLineStillGoesThroughTheFrameCheck) {
    // One line can be both. The console part answers first, here with the missing address, which
    // is reported before the missing device; then the frame, group 69 and function 23 hex, gets
    // its usual reply.
    EXPECT_EQ(intake(":TOVC020000006923000000 read\n"),
              "Input format error,no read register address !\n" + reply(0x01, 0x01, 0x5F, 0x00));
    // A complete read does not stop the rest of the line from being searched for quit.
    EXPECT_EQ(intake("read IT6613_1 0x00 quit\n"), "IT6613_1 REG 0x0 = 0x30\r\nquit\n");
    EXPECT_EQ(g.Quit, 1);
}

} // namespace
} // namespace c812::test
