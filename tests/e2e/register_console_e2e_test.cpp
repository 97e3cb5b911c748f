// The register console of the built program, typed on its host line.
#include "e2e/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace c812::e2e {
namespace {

// Returns an empty list when the trace cannot be opened, since the first getline then fails. A
// test that calls this while the program still runs sees only the lines that have reached the file
// by then.
std::vector<std::string> trace_lines(const ProgramRunner& p) {
    std::ifstream in(p.dir() / "trace.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The output that follows the first occurrence of marker.
std::string after(const std::string& text, const std::string& marker) {
    // A missing marker gives an empty string, so a comparison on the result fails instead of
    // throwing.
    std::size_t at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

// Each test gets a fresh fixture, and with it its own program run and its own trace. A failed
// assertion in SetUp keeps the test body from running.
class RegisterConsoleE2e : public ::testing::Test {
  protected:
    RegisterConsoleE2e() : p({"--sim", "--fast-clock", "--trace=trace.txt"}) {}
    void SetUp() override { ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output(); }

    ProgramRunner p;
};

TEST_F(RegisterConsoleE2e, DumpsBank23AndWritesOneOfItsRegisters) {
    p.send("read C812A BANK23");
    // Sent without waiting for the dump, so the test also covers a command queued behind a long
    // one.
    p.send("write C812A BANK23 0x78 = 0x40 4");
    // Lines run in order: once the write has answered, the dump is complete.
    ASSERT_TRUE(p.wait_for("C812A REG BANK23 0x78 = 0x40 4\r\n")) << p.output();
    std::string dump = after(p.output(), "\r\nBANK23\r\n");
    const std::string header =
        "REG  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F \r\n";
    // Must be an assertion: the later substr from header.size() would throw on a dump shorter than
    // the header.
    ASSERT_EQ(dump.substr(0, header.size()), header);

    // Eight rows of the bytes the chip answered, read one by one in order.
    std::vector<std::string> trace = trace_lines(p);
    // rfind with position 0 is a prefix test. The first one-byte read of register 00 in bank 17 is
    // taken as the start of the dump.
    auto first = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
        return line.rfind("R 17 00 1 ", 0) == 0;
    });
    // 128 reads plus at least one more line. This also rules out a failed search, whose distance
    // is 0, before first is indexed below.
    ASSERT_GE(std::distance(first, trace.end()), 129);
    std::vector<unsigned> read;
    for (unsigned expected_reg = 0; expected_reg < 128; ++expected_reg) {
        const std::string& line = first[expected_reg];
        unsigned reg = 0;
        unsigned value = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "R 17 %X 1 %X", &reg, &value), 2) << line;
        EXPECT_EQ(reg, expected_reg);
        read.push_back(value);
    }
    std::string rows;
    for (int row = 0; row < 8; ++row) {
        // A row is its label, 16 cells and a trailing space. Each cell is two spaces and the value
        // padded with a blank to two places, so 0x05 prints as "   5" and 0x40 as "  40".
        rows += std::to_string(row) + "0";
        for (int column = 0; column < 16; ++column) {
            char cell[8];
            std::snprintf(cell, sizeof cell, "  %2X", read[row * 16 + column]);
            rows += cell;
        }
        rows += " \r\n";
    }
    // The two extra characters are the empty line that must close the dump.
    EXPECT_EQ(dump.substr(header.size(), rows.size() + 2), rows + "\r\n");
    // The write comes after the dump, with the typed width.
    EXPECT_NE(std::find(first + 128, trace.end(), "W 17 78 4 00000040"), trace.end());
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
}

TEST_F(RegisterConsoleE2e, ReadsAndWritesTheTransmitters) {
    p.send("read IT6613_1 0x00");
    EXPECT_TRUE(p.wait_for("IT6613_1 REG 0x0 = 0x0\r\n"));
    p.send("write IT6613_2 0x10 = 0x20");
    EXPECT_TRUE(p.wait_for("IT6613_2 REG 0x10 = 0x20\r\n"));
    p.send("read IT6613_2 0x10");
    // The write's answer and the read's answer are the same text. Waiting for a single line would
    // succeed on the write's answer alone, so the pair is awaited.
    EXPECT_TRUE(p.wait_for("IT6613_2 REG 0x10 = 0x20\r\nIT6613_2 REG 0x10 = 0x20\r\n"));
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
    std::vector<std::string> trace = trace_lines(p);
    std::vector<std::string> i2c;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(i2c),
                 [](const std::string& l) { return l.rfind("I ", 0) == 0; });
    // A register read is a write of the register number followed by a read, while a register write
    // is one transfer. The whole list is compared, so an I2C transfer during start-up would fail
    // the test too.
    EXPECT_EQ(i2c, (std::vector<std::string>{"I 1 98 W 00", "I 1 98 R 00", "I 1 9A W 10 20",
                                             "I 1 9A W 10", "I 1 9A R 20"}));
}

TEST_F(RegisterConsoleE2e, ReadsAllOfTheFrontFpga) {
    p.send("read front FPGA ALL");
    // 0x8A is 138, the last of the 139 registers, so the output holds the full list once this line
    // is there.
    ASSERT_TRUE(p.wait_for("Front FPGA REG 0x8A = 0x0\r\n"));
    std::string out = p.output();
    // Matches only registers that read as 0; any other value drops out and shows up as a wrong
    // count.
    std::regex line("Front FPGA REG 0x([0-9A-F]+) = 0x0\r\n");
    std::vector<int> regs;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
        regs.push_back(std::stoi((*it)[1], nullptr, 16));
    ASSERT_EQ(regs.size(), 139u);
    for (int r = 0; r < 139; ++r)
        EXPECT_EQ(regs[r], r);
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
}

TEST_F(RegisterConsoleE2e, AReadLineThatAlsoSaysQuitReadsThenQuits) {
    p.send("read IT6613_1 0x00 quit");
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(p.output().find("IT6613_1 REG 0x0 = 0x0\r\nquit\n"), std::string::npos) << p.output();
}

TEST(RegisterConsoleE2eBoard, AMissingTransmitterIsReportedAndTheProgramGoesOn) {
    TempFile board("i2c.1.98 = absent\n");
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock", "--trace=trace.txt"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n"));
    p.send("read IT6613_1 0x05");
    // After the failed read the answer line still comes, and the value it must show equals the
    // register number asked for.
    EXPECT_TRUE(p.wait_for("i2c read fail\nIT6613_1 REG 0x5 = 0x5\r\n"));
    // An ordinary query must still be answered after the failure.
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
    std::vector<std::string> trace = trace_lines(p);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "I 1 98 W 05 NAK"), trace.end());
}

} // namespace
} // namespace c812::e2e
