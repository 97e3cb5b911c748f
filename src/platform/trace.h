// The device trace: one line per device request in the order made, on the
// real board as in simulation. All line formats live in TraceLog.
#pragma once

#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/driver_abi.h"
#include "platform/shell.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <span>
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
    // "I 1 98 W 04 1C": bus, address field, direction, the bytes written or
    // read; a message of a failed transfer ends with " NAK".
    void i2c_message(int bus, int address, bool read, std::span<const std::uint8_t> bytes,
                     bool failed);
    // "G CFG 47 1 1": host GPIO line configured: line, mode, option (decimal).
    void gpio_configure(int line, int mode, int option, bool failed);
    // "G SET 47 1": host GPIO line written: line, value (decimal).
    void gpio_write(int line, int value, bool failed);
    // "X rm /home/C812_LOGO.bmp"
    void shell(const std::string& command);
    // "T 15580": a wait of the program and the program time it took, in µs (decimal).
    void wait(std::int64_t elapsed_us);

  private:
    void line(const char* text, bool failed, const char* failure_mark = " FAIL");

    std::ostream& out_;
};

// Passes every request on to the wrapped devices and traces the chip requests
// made on descriptors opened at the chip's node, the line requests on the
// host GPIO node (any path ending in its name) and the I2C transfers on the
// I2C bus nodes ("/dev/i2c-N").
class TracingDevices : public Devices {
  public:
    TracingDevices(Devices& inner, TraceLog& log) : inner_(inner), log_(log) {}

    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int close(int fd) override;

  private:
    void trace_chip_request(const C81x_VIOC_Request& request, std::uint32_t written, bool failed);
    int traced_i2c_transfer(int fd, int bus, unsigned long request, void* arg);
    int traced_gpio_request(int fd, unsigned long request, void* arg);

    Devices& inner_;
    TraceLog& log_;
    std::set<int> chip_fds_;
    std::set<int> gpio_fds_;
    std::map<int, int> i2c_fds_; // descriptor -> bus number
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

// Passes the clock on and traces every wait of the program with the program
// time it took. The main loop's idle pause is no wait of the program and is
// not traced.
class TracingClock : public Clock {
  public:
    TracingClock(Clock& inner, TraceLog& log) : inner_(inner), log_(log) {}

    std::int64_t now_us() override { return inner_.now_us(); }
    void sleep_us(std::int64_t duration) override;
    void idle_us(std::int64_t duration) override { inner_.idle_us(duration); }
    void arm_interval_timer(TimerHandler handler, int interval_seconds) override {
        inner_.arm_interval_timer(handler, interval_seconds);
    }

  private:
    Clock& inner_;
    TraceLog& log_;
};

} // namespace c812
