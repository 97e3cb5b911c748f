#include "core/chip_access.h"

#include "core/globals.h"
#include "core/print.h"
#include "platform/driver_abi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace c812 {
namespace {

// A failed request closes the device for good: later accesses do nothing.
bool chip_request(std::uint8_t reg, void* data, int width, std::uint8_t direction) {
    C81x_VIOC_Request request{};
    request.reg = reg;
    request.data = data;
    request.width = width;
    request.direction = direction;
    if (g.os.devices->ioctl(g.C81x_fd, kChipRequest, &request) == -1) {
        int error = errno;
        g.os.devices->close(g.C81x_fd);
        g.C81x_fd = -1;
        // Said once: the device stays closed, and every later register reads 0.
        print_err("%s: request failed, device closed: %s\n", kChipDevicePath, std::strerror(error));
        return false;
    }
    return true;
}

bool select_bank() {
    return chip_request(0x00, &g.C81x_Bank_Backup, 1, kChipWrite);
}

// The cache is updated before the request and stays updated if it fails.
bool select_bank_if_needed(int bank) {
    if (bank == kUnbanked || bank == g.C81x_Bank_Backup)
        return true;
    g.C81x_Bank_Backup = static_cast<std::uint8_t>(bank);
    if (g.C81x_fd < 0)
        return false;
    return select_bank();
}

} // namespace

bool chip_device_open() {
    return g.C81x_fd >= 0;
}

void Set_C81x_Bank_Backup(int bank) {
    g.C81x_Bank_Backup = static_cast<std::uint8_t>(bank);
    if (g.C81x_fd >= 0)
        select_bank();
}

int C81x_VIOC_Reg_Read(int bank, int reg, int width) {
    if (!select_bank_if_needed(bank) || g.C81x_fd < 0)
        return 0;
    std::int32_t value = 0;
    if (!chip_request(static_cast<std::uint8_t>(reg), &value, width, kChipRead))
        return 0;
    return value;
}

int C81x_VIOC_Reg_Write(int bank, int reg, int width, int value) {
    if (!select_bank_if_needed(bank) || g.C81x_fd < 0)
        return 0;
    std::int32_t data = value;
    if (!chip_request(static_cast<std::uint8_t>(reg), &data, width, kChipWrite))
        return 0;
    // Register 0x00 of any bank selects the bank: a raw write there moves the
    // chip to another bank, and the cache must follow.
    if ((reg & 0xFF) == 0x00)
        g.C81x_Bank_Backup = static_cast<std::uint8_t>(value & 0xFF);
    return 1;
}

namespace {

struct RegisterAddress {
    int bank, reg, width;
};

RegisterAddress split_word(int word, int channel) {
    int bank = (word >> 16) & 0xFF;
    if (channel == 1)
        bank = (bank + 11) & 0xFF;
    return {bank, (word >> 8) & 0xFF, word & 0xFF};
}

} // namespace

int read_C812(int word, int channel) {
    auto [bank, reg, width] = split_word(word, channel);
    return C81x_VIOC_Reg_Read(bank, reg, width);
}

int write_C812(int word, int value, int channel) {
    auto [bank, reg, width] = split_word(word, channel);
    return C81x_VIOC_Reg_Write(bank, reg, width, value);
}

int modify_C812(int word, int channel, int and_mask, int or_bits) {
    return write_C812(word, (read_C812(word, channel) & and_mask) | or_bits, channel);
}

bool poll_C812(int word, int channel, int mask, int expected, int max_polls,
               std::int64_t interval_us) {
    for (int poll = 0; poll < max_polls; ++poll) {
        if ((read_C812(word, channel) & mask) == expected)
            return true;
        g.os.clock->sleep_us(interval_us);
    }
    return false;
}

} // namespace c812
