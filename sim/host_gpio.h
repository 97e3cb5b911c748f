// The host processor's GPIO lines behind the GPIO kernel driver: the driver
// receives 8-byte line records, configures a line (0xB0) and drives an output
// line (0xB2).
#pragma once

#include "platform/driver_abi.h"

#include <array>

namespace c812::sim {

inline constexpr int kHostGpioLines = 256;

class HostGpio {
  public:
    // 0, or -1 with errno set as the driver would.
    int request(unsigned long request, void* arg);

    bool is_output(int line) const { return valid(line) && lines_[line].output; }
    // The level an output line drives; false for an input.
    bool level(int line) const { return is_output(line) && lines_[line].level; }
    int option(int line) const { return valid(line) ? lines_[line].option : 0; }

  private:
    struct Line {
        bool output = false;
        bool level = false;
        int option = 0;
    };

    static bool valid(int line) { return line >= 0 && line < kHostGpioLines; }

    std::array<Line, kHostGpioLines> lines_{};
};

} // namespace c812::sim
