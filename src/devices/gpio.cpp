#include "devices/gpio.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "platform/driver_abi.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace c812 {
namespace {

// Seven byte groups of eight pins; each register row holds one register per
// group, all in bank 0x17 on channel 0.
constexpr int kGroups = 7;
// A row's word for one group of eight pins: the row's register plus the group.
int row_word(int row, int group) {
    return row + (group << 8);
}

// Mask bit 26 belongs to group 3, where it becomes 1 << (26 - 24) = 4.
int group_bits(PinMask mask, int group) {
    return static_cast<int>((mask >> (8 * group)) & 0xFF);
}

// -1 when the mask holds no pin of any group.
int lowest_group(PinMask mask) {
    for (int group = 0; group < kGroups; ++group)
        if (group_bits(mask, group) != 0)
            return group;
    return -1;
}

int set_row_bits(int row, int group, int bits) {
    int word = row_word(row, group);
    return modify_C812(word, 0, ~0, bits);
}

int clear_row_bits(int row, int group, int bits) {
    int word = row_word(row, group);
    return modify_C812(word, 0, ~bits, 0);
}

std::string node_path() {
    return g.os.home_path(kGpioNodeName);
}

// A failed request closes the driver, so the lines keep their last levels.
int gpio_request(unsigned long request, C81X_GPIO_Request record) {
    if (g.GPIO_fd < 0)
        return 0;
    if (g.os.devices->ioctl(g.GPIO_fd, request, &record) < 0) {
        const int error = errno;
        g.os.devices->close(g.GPIO_fd);
        g.GPIO_fd = -1;
        // Said once: the driver is not opened again, and every later line change does nothing.
        print_err("%s: request failed, driver closed: %s\n", node_path().c_str(),
                  std::strerror(error));
        return 0;
    }
    return 1;
}

// The driver numbers its lines in one byte.
bool valid_line(int line) {
    return line >= 0 && line <= 0xFF;
}

} // namespace

int C812A_GPIO_Set_Type(int type, PinMask mask) {
    if (type != kGpioInput && type != kGpioOutput && type != kGpioSpecialFunction)
        return 0;
    int result = 0;
    for (int group = 0; group < kGroups; ++group) {
        int bits = group_bits(mask, group);
        if (bits == 0)
            continue;
        if (type == kGpioSpecialFunction) {
            result = set_row_bits(kGpioSpecialFunctionRow, group, bits);
            continue;
        }
        clear_row_bits(kGpioSpecialFunctionRow, group, bits);
        result = type == kGpioOutput ? set_row_bits(kGpioDirectionRow, group, bits)
                                     : clear_row_bits(kGpioDirectionRow, group, bits);
    }
    return result;
}

int C812A_GPIO_SetBits(PinMask mask) {
    int group = lowest_group(mask);
    return group < 0 ? 0 : set_row_bits(kGpioOutputRow, group, group_bits(mask, group));
}

int C812A_GPIO_ResetBits(PinMask mask) {
    int group = lowest_group(mask);
    return group < 0 ? 0 : clear_row_bits(kGpioOutputRow, group, group_bits(mask, group));
}

int C812A_GPIO_ReadInputDataBit(PinMask mask) {
    int group = lowest_group(mask);
    if (group < 0)
        return 0;
    return (read_C812(row_word(kGpioInputRow, group), 0) & group_bits(mask, group)) != 0 ? 1 : 0;
}

int C812A_GPIO_Set_Pulldown(PinMask mask) {
    int result = 0;
    for (int group = 0; group < kGroups; ++group)
        if (int bits = group_bits(mask, group); bits != 0)
            result = clear_row_bits(kGpioPulldownRow, group, bits);
    return result;
}

int C81X_CPU_GPIO_Init() {
    if (g.GPIO_fd >= 0)
        g.os.devices->close(g.GPIO_fd);
    const std::string path = node_path();
    int fd = g.os.devices->open(path.c_str(), O_RDWR);
    const int error = errno;
    g.GPIO_fd = fd < 0 ? -1 : fd;
    if (g.GPIO_fd < 0) {
        // Without the driver the LVDS mode lines stay as they are.
        print_err("%s: cannot open: %s\n", path.c_str(), std::strerror(error));
        return 0;
    }
    return 1;
}

int C81X_CPU_GPIO_Option(int line, int mode, int option) {
    if (!valid_line(line))
        return 0;
    C81X_GPIO_Request record{};
    record.line = static_cast<std::uint8_t>(line);
    record.mode = static_cast<std::uint8_t>(mode);
    record.option = static_cast<std::uint8_t>(option);
    return gpio_request(kGpioConfigure, record);
}

int C81X_CPU_GPIO_Write(int line, int value) {
    // Each write first configures the line as an output; if that fails, the value is not sent.
    if (C81X_CPU_GPIO_Option(line, kGpioModeOutput, 1) == 0)
        return 0;
    C81X_GPIO_Request record{};
    record.line = static_cast<std::uint8_t>(line);
    record.value = value != 0 ? 1 : 0;
    return gpio_request(kGpioWrite, record);
}

} // namespace c812
