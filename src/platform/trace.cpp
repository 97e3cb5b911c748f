/*
 * Records the program's traffic with the outside world as text lines while passing every call on
 * to a wrapped implementation. TracingDevices remembers what kind of node each descriptor belongs
 * to when it is opened, and ioctl uses that to choose how a request is logged. Written data is
 * captured before the inner call and read data after it, and errno is restored once the line is
 * out. The selected chip bank is also followed, since a register transfer does not carry it.
 */
#include "platform/trace.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <optional>
#include <string_view>
#include <vector>

namespace c812 {

// Assembles the value with the lowest byte first: bytes 34 12 with width 2 give 0x1234. Widths
// above 4 are cut to 4, and a width of 0 or less gives 0.
std::uint32_t chip_request_value(const C81x_VIOC_Request& request) {
    if (request.data == nullptr)
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(request.data);
    int width = request.width < 4 ? request.width : 4;
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// ---- TraceLog

void TraceLog::line(const char* text, bool failed, const char* failure_mark) {
    out_ << text << (failed ? failure_mark : "") << '\n';
    // Flushed on every line so that the trace reaches up to the last event even if the program
    // dies.
    out_.flush();
}

void TraceLog::chip_select(int bank, bool failed) {
    char text[8];
    std::snprintf(text, sizeof text, "S %02X", static_cast<unsigned>(bank & 0xFF));
    line(text, failed);
}

namespace {

void format_transfer(char (&text)[32], char kind, int bank, int reg, int width,
                     std::uint32_t value) {
    // The value is padded to eight digits whatever the width: bank 2, register 0x10, width 1 and
    // value 0xFF print as "W 02 10 1 000000FF".
    std::snprintf(text, sizeof text, "%c %02X %02X %d %08lX", kind,
                  static_cast<unsigned>(bank & 0xFF), static_cast<unsigned>(reg & 0xFF), width,
                  static_cast<unsigned long>(value));
}

} // namespace

void TraceLog::chip_read(int bank, int reg, int width, std::uint32_t value, bool failed) {
    char text[32];
    format_transfer(text, 'R', bank, reg, width, value);
    line(text, failed);
}

void TraceLog::chip_write(int bank, int reg, int width, std::uint32_t value, bool failed) {
    char text[32];
    format_transfer(text, 'W', bank, reg, width, value);
    line(text, failed);
}

void TraceLog::i2c_message(int bus, int address, bool read, std::span<const std::uint8_t> bytes,
                           bool failed) {
    // A two-byte write to address 0x50 on bus 1 reads "I 1 50 W 00 10", with " NAK" added on
    // failure.
    char head[32];
    std::snprintf(head, sizeof head, "I %d %02X %c", bus, static_cast<unsigned>(address),
                  read ? 'R' : 'W');
    std::string text = head;
    for (std::uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(byte));
        text += hex;
    }
    line(text.c_str(), failed, " NAK");
}

void TraceLog::gpio_configure(int line, int mode, int option, bool failed) {
    char text[32];
    std::snprintf(text, sizeof text, "G CFG %d %d %d", line, mode, option);
    this->line(text, failed);
}

void TraceLog::gpio_write(int line, int value, bool failed) {
    char text[32];
    std::snprintf(text, sizeof text, "G SET %d %d", line, value);
    this->line(text, failed);
}

void TraceLog::shell(const std::string& command) {
    line(("X " + command).c_str(), false);
}

void TraceLog::wait(std::int64_t elapsed_us) {
    char text[32];
    std::snprintf(text, sizeof text, "T %lld", static_cast<long long>(elapsed_us));
    line(text, false);
}

// ---- TracingDevices

namespace {

// "/dev/i2c-N" -> N
std::optional<int> i2c_bus_of(std::string_view path) {
    constexpr std::string_view kPrefix = "/dev/i2c-";
    if (!path.starts_with(kPrefix) || path.size() == kPrefix.size())
        return std::nullopt;
    int bus = 0;
    const char* end = path.data() + path.size();
    auto [stop, error] = std::from_chars(path.data() + kPrefix.size(), end, bus);
    // The number must reach the end of the path: "/dev/i2c-1" gives 1, while "/dev/i2c-1x" is not
    // taken for a bus.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return bus;
}

// The GPIO node lies in the board's home directory, which the trace does not know.
bool is_gpio_node(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == kGpioNodeName;
}

} // namespace

int TracingDevices::open(const char* path, int flags) {
    int fd = inner_.open(path, flags);
    // A failed open has no descriptor to remember, and a null path cannot be classified.
    if (fd < 0 || path == nullptr)
        return fd;
    if (std::string_view(path) == kChipDevicePath)
        chip_fds_.insert(fd);
    else if (auto bus = i2c_bus_of(path))
        i2c_fds_[fd] = *bus;
    else if (is_gpio_node(path))
        gpio_fds_.insert(fd);
    return fd;
}

// Traces only the known requests on descriptors classified by open; everything else goes straight
// to the inner device without a line.
int TracingDevices::ioctl(int fd, unsigned long request, void* arg) {
    if (gpio_fds_.contains(fd) && (request == kGpioConfigure || request == kGpioWrite) && arg)
        return traced_gpio_request(fd, request, arg);
    if (auto i2c = i2c_fds_.find(fd); i2c != i2c_fds_.end() && request == I2C_RDWR && arg)
        return traced_i2c_transfer(fd, i2c->second, request, arg);
    if (request != kChipRequest || arg == nullptr || !chip_fds_.contains(fd))
        return inner_.ioctl(fd, request, arg);
    // Copied first: the value written is what the program handed over.
    C81x_VIOC_Request record = *static_cast<const C81x_VIOC_Request*>(arg);
    std::uint32_t written = chip_request_value(record);
    int result = inner_.ioctl(fd, request, arg);
    // Saved because writing the trace may change errno.
    int error = errno;
    trace_chip_request(record, written, result == -1);
    // The caller reports the driver's error.
    errno = error;
    return result;
}

int TracingDevices::close(int fd) {
    // Forgotten before closing, because the system can hand the same number to a different node at
    // the next open.
    chip_fds_.erase(fd);
    i2c_fds_.erase(fd);
    gpio_fds_.erase(fd);
    return inner_.close(fd);
}

void TracingDevices::trace_chip_request(const C81x_VIOC_Request& request, std::uint32_t written,
                                        bool failed) {
    if (request.direction != kChipWrite) {
        // The copied record still points at the caller's buffer, so decoding it after the call
        // yields what the driver stored there.
        log_.chip_read(bank_, request.reg, request.width, chip_request_value(request), failed);
    } else if (request.reg == 0x00) {
        int bank = static_cast<int>(written & 0xFF);
        log_.chip_select(bank, failed);
        // After a failed selection, later transfers are still logged under the previous bank. The
        // bank is held once for all chip descriptors, not per descriptor.
        if (!failed)
            bank_ = bank;
    } else {
        log_.chip_write(bank_, request.reg, request.width, written, failed);
    }
}

int TracingDevices::traced_i2c_transfer(int fd, int bus, unsigned long request, void* arg) {
    const auto& transfer = *static_cast<const i2c_rdwr_ioctl_data*>(arg);
    struct Message {
        int address;
        bool read;
        const std::uint8_t* buffer;
        std::size_t length;
        std::vector<std::uint8_t> written;
    };
    // Copied first: the bytes written are what the program handed over.
    std::vector<Message> messages;
    if (transfer.msgs != nullptr) {
        // Bounds the walk over the caller's array by the kernel's limit for one transfer.
        std::uint32_t count = std::min<std::uint32_t>(transfer.nmsgs, I2C_RDWR_IOCTL_MAX_MSGS);
        for (const i2c_msg& m : std::span(transfer.msgs, count)) {
            // A missing buffer counts as length 0. For a read only the pointer is kept, since its
            // bytes arrive during the call.
            Message message{m.addr, (m.flags & I2C_M_RD) != 0, m.buf, m.buf ? m.len : 0u, {}};
            if (!message.read)
                message.written.assign(m.buf, m.buf + message.length);
            messages.push_back(std::move(message));
        }
    }
    int result = inner_.ioctl(fd, request, arg);
    int error = errno;
    bool failed = result < 0;
    // One ioctl can carry several messages, such as a register address write followed by a read.
    // Each gets its own line, and a failure marks them all because the result covers the whole
    // transfer.
    for (const Message& m : messages) {
        std::span<const std::uint8_t> bytes = m.written;
        // A failed transfer returns no data.
        if (m.read)
            bytes = failed ? std::span<const std::uint8_t>() : std::span(m.buffer, m.length);
        log_.i2c_message(bus, m.address, m.read, bytes, failed);
    }
    // The caller reports the driver's error.
    errno = error;
    return result;
}

int TracingDevices::traced_gpio_request(int fd, unsigned long request, void* arg) {
    // Copied first so that the line shows the request as the program made it, even if the call
    // alters the record.
    C81X_GPIO_Request record = *static_cast<const C81X_GPIO_Request*>(arg);
    int result = inner_.ioctl(fd, request, arg);
    int error = errno;
    if (request == kGpioConfigure)
        log_.gpio_configure(record.line, record.mode, record.option, result < 0);
    else
        log_.gpio_write(record.line, record.value, result < 0);
    // The caller sees the driver's error.
    errno = error;
    return result;
}

// ---- TracingShell

void TracingShell::run(const std::string& command) {
    // Logged before it runs, so a command that hangs still shows in the trace.
    log_.shell(command);
    inner_.run(command);
}

// ---- TracingClock

void TracingClock::sleep_us(std::int64_t duration) {
    std::int64_t start = inner_.now_us();
    inner_.sleep_us(duration);
    // Logs the measured time, not the requested one, because the interval timer can end a wait
    // early.
    log_.wait(inner_.now_us() - start);
}

} // namespace c812
