/*
 * Reads and writes device registers through I2C_RDWR requests, opening the bus device for each
 * access and closing it before returning. The byte helpers wrap the two span functions, and those
 * send their messages through one shared transfer helper. No descriptor is kept between calls, so
 * accesses to different buses and devices can be mixed freely.
 */
#include "devices/i2c_bus.h"

#include "core/globals.h"
#include "core/print.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace c812 {
namespace {

// One less than the message buffer in C81x_I2C_WRITE, whose first byte is the register index.
constexpr std::size_t kMaxWriteData = 255;
// The length field of i2c_msg is 16 bits wide; a longer span would be truncated by the cast in
// transfer.
constexpr std::size_t kMaxMessageLength = std::numeric_limits<decltype(i2c_msg::len)>::max();
constexpr std::int64_t kReadFailPauseUs = 1'000'000;

const char* i2c_bus_path(int bus) {
    return bus == 1 ? "/dev/i2c-1" : "/dev/i2c-0";
}

// One message per request: the bus is released between the index and the read.
bool transfer(int fd, int address, std::uint16_t flags, std::span<std::uint8_t> bytes) {
    i2c_msg message{};
    message.addr = static_cast<std::uint16_t>(address);
    message.flags = flags;
    message.len = static_cast<std::uint16_t>(bytes.size());
    message.buf = bytes.data();
    i2c_rdwr_ioctl_data request{};
    request.msgs = &message;
    request.nmsgs = 1;
    return g.os.devices->ioctl(fd, I2C_RDWR, &request) >= 0;
}

} // namespace

int C81x_I2C_READ(int bus, int address, int reg, std::span<std::uint8_t> buffer) {
    if (buffer.empty() || buffer.size() > kMaxMessageLength)
        return 0;
    int fd = g.os.devices->open(i2c_bus_path(bus), O_RDWR);
    if (fd < 0) {
        print_line("C81x_I2C_READ:i2c open fail!!");
        return 0;
    }
    // The caller's buffer doubles as the one-byte index message, so it must hold at least one
    // byte, and a failed transfer can leave the index in it.
    buffer[0] = static_cast<std::uint8_t>(reg);
    int result = 1;
    if (!transfer(fd, address, 0, buffer.first(1))) {
        print_err("C81x_I2C_READ:i2c ioctl W err: %s\n", std::strerror(errno));
        result = 0;
    } else if (!transfer(fd, address, I2C_M_RD, buffer)) {
        print_err("C81x_I2C_READ:i2c ioctl R err: %s\n", std::strerror(errno));
        result = 0;
    }
    // Failed transfers also come through here, so an opened descriptor is closed on each path.
    g.os.devices->close(fd);
    return result;
}

int C81x_I2C_WRITE(int bus, int address, int reg, std::span<const std::uint8_t> data) {
    if (data.size() > kMaxWriteData)
        return 0;
    int fd = g.os.devices->open(i2c_bus_path(bus), O_RDWR);
    if (fd < 0) {
        print_line("C81x_I2C_WRITE:i2c open fail!!");
        return 0;
    }
    std::uint8_t message[kMaxWriteData + 1];
    message[0] = static_cast<std::uint8_t>(reg);
    std::copy(data.begin(), data.end(), message + 1);
    int result = 1;
    // With empty data this still sends one byte, the register index alone.
    if (!transfer(fd, address, 0, std::span(message, data.size() + 1))) {
        print("C81x_I2C_WRITE:i2c ch%d ioctl err id=%x\n", bus, static_cast<unsigned>(address));
        result = 0;
    }
    g.os.devices->close(fd);
    return result;
}

int C81x_i2c_readb(int bus, int address, int reg) {
    std::uint8_t buffer[1] = {0};
    if (C81x_I2C_READ(bus, address, reg, buffer) == 0) {
        print_line("i2c read fail");
        g.os.clock->sleep_us(kReadFailPauseUs);
    }
    return buffer[0];
}

int C81x_i2c_writeb(int bus, int address, int reg, int value) {
    const std::uint8_t data[1] = {static_cast<std::uint8_t>(value)};
    return C81x_I2C_WRITE(bus, address, reg, data);
}

} // namespace c812
