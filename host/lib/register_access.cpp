#include "register_access.h"

#include "command_table.h"
#include "named.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>

namespace c812::host {
namespace {

constexpr I2cDevice kDevices[] = {
    {"hdmi-rx1", "IT6605_1", "IT6605_1 REG", 256}, {"hdmi-rx2", "IT6605_2", "IT6605_2 REG", 256},
    {"hdmi-tx1", "IT6613_1", "IT6613_1 REG", 256}, {"hdmi-tx2", "IT6613_2", "IT6613_2 REG", 256},
    {"fpga", "front FPGA", "Front FPGA REG", 139},
};

// "<echo> 0x<reg> = 0x<value>"
bool parse_register_line(const std::string& line, std::string_view echo, int& reg, int& value) {
    if (line.rfind(echo, 0) != 0)
        return false;
    unsigned r = 0;
    unsigned v = 0;
    if (std::sscanf(line.c_str() + echo.size(), " 0x%X = 0x%X", &r, &v) != 2)
        return false;
    reg = static_cast<int>(r);
    value = static_cast<int>(v);
    return true;
}

// The board's line for a device read that failed; the value it prints
// with the register then is no register's content.
constexpr std::string_view kReadFailed = "i2c read fail";
// Its lines for a device write that failed.
constexpr std::string_view kWriteFailed[] = {"i2c open fail", "ioctl err"};
// A failed read pauses the board for a second.
constexpr std::chrono::milliseconds kReadFailPause(1000);

bool write_failed(const std::string& line) {
    return std::any_of(std::begin(kWriteFailed), std::end(kWriteFailed),
                       [&](std::string_view f) { return line.find(f) != std::string::npos; });
}

std::string hex2(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
    return text;
}

void check_register(const I2cDevice& device, int reg) {
    if (reg < 0 || reg >= device.registers)
        throw std::out_of_range(std::string(device.name) + " has registers 0x00.." +
                                hex2(device.registers - 1) + ", not " + hex2(reg));
}

} // namespace

std::span<const I2cDevice> i2c_devices() {
    return kDevices;
}

const I2cDevice* find_i2c_device(std::string_view name) {
    return find_named(i2c_devices(), name);
}

std::vector<std::string> RegisterAccess::console(const std::string& line,
                                                 std::chrono::milliseconds longer) {
    std::vector<std::string> lines = link_.exchange({line}, longer).lines;
    for (const std::string& l : lines) {
        if (l.rfind("Input format error", 0) == 0)
            throw ConsoleError("the board's console refused '" + line + "': " + l);
    }
    return lines;
}

long RegisterAccess::read(int bank, int reg, int width) {
    std::vector<Command> queries;
    for (int i = 0; i < width; ++i)
        queries.push_back(proto::register_read(bank, reg + i));
    std::vector<Reply> replies = link_.query_all(queries);
    long value = 0;
    for (int i = width - 1; i >= 0; --i) {
        const Reply& r = replies[static_cast<std::size_t>(i)];
        std::optional<int> byte = extract(r, Layout::Byte, false);
        if (!byte)
            link_.misfit("the read of register " + std::to_string(reg + i), r);
        value = (value << 8) | *byte;
    }
    return value;
}

void RegisterAccess::write(int bank, int reg, int value, int width) {
    // The console takes two data digits, or four when more follow.
    char line[64];
    std::snprintf(line, sizeof line,
                  value > 0xFF ? "write C812A BANK%d 0x%02X = 0x%04X %d"
                               : "write C812A BANK%d 0x%02X = 0x%02X %d",
                  bank, reg, value, width);
    char echo[64];
    std::snprintf(echo, sizeof echo, "C812A REG BANK%d 0x%X = 0x%X %d", bank, reg, value, width);
    for (const std::string& l : console(line)) {
        if (l == echo)
            return;
    }
    throw ConsoleError(std::string("the board did not confirm '") + line + "'");
}

std::vector<int> RegisterAccess::dump(int bank) {
    std::vector<std::string> lines = console("read C812A BANK" + std::to_string(bank));
    std::vector<int> values(kBankDumpRegisters, -1);
    const std::string title = "BANK" + std::to_string(bank);
    bool in_dump = false;
    for (const std::string& l : lines) {
        if (l == title) {
            in_dump = true;
            continue;
        }
        unsigned row = 0;
        int used = 0;
        if (!in_dump || std::sscanf(l.c_str(), "%2X%n", &row, &used) != 1 || used != 2 ||
            row % 0x10 != 0 || row >= kBankDumpRegisters)
            continue;
        const char* p = l.c_str() + used;
        for (int column = 0; column < 16; ++column) {
            unsigned v = 0;
            int n = 0;
            if (std::sscanf(p, " %X%n", &v, &n) != 1)
                break;
            values[static_cast<std::size_t>(row) + static_cast<std::size_t>(column)] =
                static_cast<int>(v);
            p += n;
        }
    }
    for (int v : values) {
        if (v < 0)
            throw ConsoleError("the board's dump of bank " + std::to_string(bank) +
                               " is incomplete");
    }
    return values;
}

int RegisterAccess::i2c_read(const I2cDevice& device, int reg) {
    check_register(device, reg);
    std::string failure;
    for (const std::string& l :
         console("read " + std::string(device.keyword) + " " + hex2(reg), kReadFailPause)) {
        int r = 0;
        int v = 0;
        if (l.find(kReadFailed) != std::string::npos)
            failure = l;
        else if (parse_register_line(l, device.echo, r, v) && r == reg && failure.empty())
            return v;
    }
    if (!failure.empty())
        throw ConsoleError("the read of " + std::string(device.name) + " register " + hex2(reg) +
                           " failed: the board says '" + failure + "'");
    throw ConsoleError("no answer from " + std::string(device.name) + " register " + hex2(reg));
}

void RegisterAccess::i2c_write(const I2cDevice& device, int reg, int value) {
    check_register(device, reg);
    for (const std::string& l :
         console("write " + std::string(device.keyword) + " " + hex2(reg) + " = " + hex2(value))) {
        int r = 0;
        int v = 0;
        if (write_failed(l))
            throw ConsoleError("the write to " + std::string(device.name) + " register " +
                               hex2(reg) + " failed: the board says '" + l + "'");
        if (parse_register_line(l, device.echo, r, v) && r == reg && v == value)
            return;
    }
    throw ConsoleError("the board did not confirm the write to " + std::string(device.name));
}

std::vector<int> RegisterAccess::i2c_dump(const I2cDevice& device) {
    std::vector<int> values(static_cast<std::size_t>(device.registers), -1);
    // Each failure line stands before the line of the register it concerns.
    bool failed = false;
    for (const std::string& l : console("read " + std::string(device.keyword) + " ALL",
                                        kReadFailPause * device.registers)) {
        int r = 0;
        int v = 0;
        if (l.find(kReadFailed) != std::string::npos) {
            failed = true;
        } else if (parse_register_line(l, device.echo, r, v) && r >= 0 && r < device.registers) {
            values[static_cast<std::size_t>(r)] = failed ? -1 : v;
            failed = false;
        }
    }
    return values;
}

} // namespace c812::host
