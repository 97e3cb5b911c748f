/*
 * Takes a text line from the host, finds the device, register and data in it by searching for
 * fixed patterns, and prints the outcome as text. Console_Read and Console_Write wrap the line in
 * a ConsoleLine, which turns 1-based search results into 0-based character offsets, and look
 * through the device tables before trying the C812A chip. Table devices are reached through the
 * function pointers in their row, while the chip has its own path with banks and write widths. No
 * state is kept between lines.
 */
#include "hostlink/register_console.h"

#include "core/chip_access.h"
#include "core/print.h"
#include "devices/front_fpga.h"
#include "devices/hdmi_receiver.h"
#include "devices/hdmi_transmitter.h"
#include "hostlink/framing.h"

#include <cstring>
#include <span>

namespace c812 {
namespace {

constexpr int kTransceiverRegisters = 256;
constexpr int kDumpedBanks = 28;
constexpr int kBankRows = 8;
constexpr int kMaxChipWidth = 4;
constexpr int kBankRegisters = 256;

// One row of the device tables. The keyword is searched for in the line, the label is what gets
// printed, and registers is how many addresses, from 0 up, an ALL read goes through.
struct ConsoleDevice {
    const char* keyword;
    const char* label;
    int registers;
    int (*read)(int reg);
    int (*write)(int reg, int value);
};

constexpr ConsoleDevice kReceivers[] = {
    {"IT6605_1", "IT6605_1", kTransceiverRegisters,
     [](int reg) { return IT6605_readb(0, kReceiverAddress, reg); },
     [](int reg, int value) { return IT6605_writeb(0, kReceiverAddress, reg, value); }},
    {"IT6605_2", "IT6605_2", kTransceiverRegisters,
     [](int reg) { return IT6605_readb(1, kReceiverAddress, reg); },
     [](int reg, int value) { return IT6605_writeb(1, kReceiverAddress, reg, value); }},
};

// Looked for after the receivers; the first one named wins.
constexpr ConsoleDevice kOtherDevices[] = {
    {"IT6613_1", "IT6613_1", kTransceiverRegisters, IT6613_OUT_1_Read_Byte,
     IT6613_OUT_1_Write_Byte},
    {"IT6613_2", "IT6613_2", kTransceiverRegisters, IT6613_OUT_2_Read_Byte,
     IT6613_OUT_2_Write_Byte},
    {"front FPGA", "Front FPGA", kFrontFpgaRegisters, Front_FPGA_Read, Front_FPGA_Write},
};

// Fields sit at fixed offsets from the keyword that introduces them; a
// character past the end of the line reads as 0. The line end (LF, CR LF or a
// lone CR, as terminals and host programs send it) is not part of the line.
class ConsoleLine {
  public:
    // Only the pointer is kept, so the text must outlive this object. Trimming shortens length_
    // and leaves the text unchanged, so find still searches the full string while at and digit
    // stop at the trimmed end.
    explicit ConsoleLine(const char* text) : text_(text), length_(std::strlen(text)) {
        while (length_ > 0 && (text_[length_ - 1] == '\n' || text_[length_ - 1] == '\r'))
            --length_;
    }

    // 1-based position of the first of the two patterns found, 0 if neither.
    unsigned find(const char* pattern, const char* alternative = nullptr) const {
        unsigned at = String_Search(text_, pattern);
        if (at == 0 && alternative != nullptr)
            at = String_Search(text_, alternative);
        return at;
    }
    bool contains(const char* pattern) const { return find(pattern) != 0; }

    unsigned char at(std::size_t index) const {
        return index < length_ ? static_cast<unsigned char>(text_[index]) : 0;
    }
    int digit(std::size_t index) const { return ASCII_2_INT(static_cast<char>(at(index))); }
    int hex_byte(std::size_t index) const { return digit(index) * 16 + digit(index + 1); }
    std::size_t length() const { return length_; }

    const ConsoleDevice* first_named(std::span<const ConsoleDevice> devices) const {
        for (const ConsoleDevice& device : devices) {
            if (contains(device.keyword))
                return &device;
        }
        return nullptr;
    }

    // One or two decimal digits after " BANK" at 1-based position bank_at.
    int bank(unsigned bank_at, bool one_digit) const {
        // With the 1-based position p, the blank is at index p - 1 and the K at p + 3, so the
        // first digit is at p + 4. BANK27 gives 10 * 2 + 7 = 27.
        int first = digit(bank_at + 4);
        if (one_digit)
            return first;
        return (10 * first + digit(bank_at + 5)) & 0xFF;
    }

  private:
    const char* text_;
    std::size_t length_;
};

void print_register(const ConsoleDevice& device, int reg, int value) {
    print("%s REG 0x%X = 0x%X\r\n", device.label, static_cast<unsigned>(reg),
          static_cast<unsigned>(value));
}

void read_device(const ConsoleDevice& device, bool all, int reg) {
    if (!all) {
        print_register(device, reg, device.read(reg));
        return;
    }
    for (int r = 0; r < device.registers; ++r)
        print_register(device, r, device.read(r));
}

void write_device(const ConsoleDevice& device, int reg, int value) {
    device.write(reg, value);
    // This shows the low byte of what was sent, not a value read back from the device.
    print_register(device, reg, value & 0xFF);
}

void read_chip(const ConsoleLine& line, bool all) {
    if (all) {
        for (int bank = 0; bank < kDumpedBanks; ++bank)
            Read_C812A_BANK(bank);
        return;
    }
    unsigned bank_at = line.find(" BANK");
    if (bank_at == 0) {
        print_line("Input format error,no read BANK !");
        return;
    }
    // A blank, the line end or the end of the text ends a one-digit bank.
    Read_C812A_BANK(line.bank(bank_at, line.at(bank_at + 5) <= 0x2F));
}

void write_chip(const ConsoleLine& line, int reg, unsigned data_at) {
    unsigned bank_at = line.find(" BANK");
    if (bank_at == 0) {
        print_line("Input format error,no BANK !");
        return;
    }
    int bank = line.bank(bank_at, line.at(bank_at + 5) == ' ');
    // data_at is the 1-based position of the equals sign, so the first hex digit after "= 0x" is
    // at index data_at + 3. A blank two characters on means a one-byte value; otherwise four
    // digits are read. For "= 0x1234 2" that gives 0x12 * 256 + 0x34 = 0x1234, and the closing 2
    // becomes the width.
    std::size_t data = data_at + 3;
    int value = line.at(data + 2) == ' ' ? line.hex_byte(data)
                                         : line.hex_byte(data) * 256 + line.hex_byte(data + 2);
    // The width is the last character before the line end.
    int width = line.length() > 0 ? line.digit(line.length() - 1) : 0;
    // The driver moves at most a 32-bit value; any other width would fail the
    // request and close the chip for the rest of the run.
    if (width < 1 || width > kMaxChipWidth) {
        print_line("Input format error,no write width !");
        return;
    }
    // The last register touched is reg + width - 1. Register 0xFE with width 2 adds up to 256 and
    // passes, while width 3 gives 257 and is refused.
    if (reg + width > kBankRegisters) {
        print_line("Input format error,write past register 0xFF !");
        return;
    }
    C81x_VIOC_Reg_Write(bank, reg, width, value);
    print("C812A REG BANK%d 0x%X = 0x%X %d\r\n", bank, static_cast<unsigned>(reg),
          static_cast<unsigned>(value), width);
}

} // namespace

void Read_C812A_BANK(int bank) {
    print("\r\nBANK%d\r\n", bank);
    print_line("REG  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F \r");
    // A row is read in full before it is printed. The row number followed by a literal 0 forms the
    // address, so row 7 starts at register 0x70.
    for (int row = 0; row < kBankRows; ++row) {
        unsigned values[16];
        for (int column = 0; column < 16; ++column)
            values[column] = static_cast<unsigned>(C81x_VIOC_Reg_Read(bank, row * 16 + column, 1));
        print("%d0  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  %2X  "
              "%2X \r\n",
              row, values[0], values[1], values[2], values[3], values[4], values[5], values[6],
              values[7], values[8], values[9], values[10], values[11], values[12], values[13],
              values[14], values[15]);
    }
    print_line("\r");
}

void Console_Read(const char* text) {
    ConsoleLine line(text);
    bool all = line.contains(" ALL") || line.contains(" all");
    unsigned address_at = 0;
    // A C812A line may leave the address out because a chip read prints whole banks. address_at
    // then stays 0 and the reg taken below has no meaning; read_chip is not given it.
    if (!all) {
        address_at = line.find(" 0x", " 0X");
        if (address_at == 0 && !line.contains("C812A")) {
            print_line("Input format error,no read register address !");
            return;
        }
    }
    int reg = line.hex_byte(address_at + 2);

    // Finding a receiver does not end the search: a line may also name another device or the chip,
    // and both are then read. The error is printed only when nothing matched.
    const ConsoleDevice* receiver = line.first_named(kReceivers);
    if (receiver != nullptr)
        read_device(*receiver, all, reg);
    if (const ConsoleDevice* device = line.first_named(kOtherDevices))
        read_device(*device, all, reg);
    else if (line.contains("C812A"))
        read_chip(line, all);
    else if (receiver == nullptr)
        print_line("Input format error,no read device !");
}

void Console_Write(const char* text) {
    ConsoleLine line(text);
    unsigned address_at = line.find(" 0x", " 0X");
    if (address_at == 0) {
        print_line("Input format error,no write regsiter address !");
        return;
    }
    unsigned data_at = line.find("= 0x", "= 0X");
    if (data_at == 0) {
        print_line("Input format error,no write data !");
        return;
    }
    // Both numbers are taken as two hex digits, so register 5 is entered as 0x05. write_chip
    // parses the data again from data_at, as it may have four digits there.
    int reg = line.hex_byte(address_at + 2);
    int value = line.hex_byte(data_at + 3);

    const ConsoleDevice* receiver = line.first_named(kReceivers);
    if (receiver != nullptr)
        write_device(*receiver, reg, value);
    if (const ConsoleDevice* device = line.first_named(kOtherDevices))
        write_device(*device, reg, value);
    else if (line.contains("C812A"))
        write_chip(line, reg, data_at);
    else if (receiver == nullptr)
        print_line("Input format error,no device !");
}

} // namespace c812
