// The device trace: one line per device request in the order made, on the
// real board as in simulation. All line formats live in TraceLog.
#pragma once

#include "platform/devices.h"
#include "platform/driver_abi.h"
#include "platform/shell.h"

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace c812 {

// The value a chip request carries: the first width bytes (at most 4) its data
// points at, least significant first; 0 without data.
std::uint32_t chip_request_value(const C81x_VIOC_Request& request);

// Hexadecimal is upper case without 0x; a failed request ends with " FAIL".
// Every line is flushed at once.
class TraceLog {
  public:
    explicit TraceLog(std::ostream& out) : out_(out) {}

    // "S 17"
    void chip_select(int bank, bool failed);
    // "R 17 7C 4 00000050": bank in force, register, width, value read.
    void chip_read(int bank, int reg, int width, std::uint32_t value, bool failed);
    // "W 00 04 2 00004924"
    void chip_write(int bank, int reg, int width, std::uint32_t value, bool failed);
    // "X rm /home/C812_LOGO.bmp"
    void shell(const std::string& command);

  private:
    void line(const char* text, bool failed);

    std::ostream& out_;
};

// Passes every request on to the wrapped devices and traces the chip requests
// made on descriptors opened at the chip's node.
class TracingDevices : public Devices {
  public:
    TracingDevices(Devices& inner, TraceLog& log) : inner_(inner), log_(log) {}

    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int close(int fd) override;

  private:
    void trace_chip_request(const C81x_VIOC_Request& request, std::uint32_t written, bool failed);

    Devices& inner_;
    TraceLog& log_;
    std::set<int> chip_fds_;
    // The chip selects bank 0 at power-up.
    int bank_ = 0;
};

class TracingShell : public Shell {
  public:
    TracingShell(Shell& inner, TraceLog& log) : inner_(inner), log_(log) {}
    void run(const std::string& command) override;

  private:
    Shell& inner_;
    TraceLog& log_;
};

} // namespace c812
