#include "platform/trace.h"

#include <cstdio>
#include <string_view>

namespace c812 {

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

void TraceLog::line(const char* text, bool failed) {
    out_ << text << (failed ? " FAIL\n" : "\n");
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

void TraceLog::shell(const std::string& command) {
    line(("X " + command).c_str(), false);
}

// ---- TracingDevices

int TracingDevices::open(const char* path, int flags) {
    int fd = inner_.open(path, flags);
    if (fd >= 0 && path != nullptr && std::string_view(path) == kChipDevicePath)
        chip_fds_.insert(fd);
    return fd;
}

int TracingDevices::ioctl(int fd, unsigned long request, void* arg) {
    if (request != kChipRequest || arg == nullptr || !chip_fds_.contains(fd))
        return inner_.ioctl(fd, request, arg);
    // Copied first: the value written is what the program handed over.
    C81x_VIOC_Request record = *static_cast<const C81x_VIOC_Request*>(arg);
    std::uint32_t written = chip_request_value(record);
    int result = inner_.ioctl(fd, request, arg);
    trace_chip_request(record, written, result == -1);
    return result;
}

int TracingDevices::close(int fd) {
    chip_fds_.erase(fd);
    return inner_.close(fd);
}

void TracingDevices::trace_chip_request(const C81x_VIOC_Request& request, std::uint32_t written,
                                        bool failed) {
    if (request.direction != kChipWrite) {
        log_.chip_read(bank_, request.reg, request.width, chip_request_value(request), failed);
    } else if (request.reg == 0x00) {
        int bank = static_cast<int>(written & 0xFF);
        log_.chip_select(bank, failed);
        if (!failed)
            bank_ = bank;
    } else {
        log_.chip_write(bank_, request.reg, request.width, written, failed);
    }
}

// ---- TracingShell

void TracingShell::run(const std::string& command) {
    log_.shell(command);
    inner_.run(command);
}

} // namespace c812
