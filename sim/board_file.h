// The board file of the simulated board (--sim=FILE): the signals at the four
// input ports, the genlock strap, device presence and faults, and the
// timeline of signal changes.
#pragma once

#include "sim/chip_inputs.h"

#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace c812::sim {

// "present", "absent" or "fail-after=N": requests fail from the N-th on.
struct DeviceSetting {
    bool present = true;
    int fail_after = 0; // 0: never
    bool operator==(const DeviceSetting&) const = default;
};

// "at T input.N = ...": the port's signal changes once the program clock reaches T.
struct TimelineEvent {
    std::int64_t at_us = 0;
    int port = 0;
    Signal signal;
};

// Program time one device request takes on the board (the driver call with
// its bus transfer), charged on the virtual clock of --fast-clock: a poll
// then costs a request and its sleep, as on the board.
inline constexpr int kDefaultRequestUs = 50;
inline constexpr int kMaxRequestUs = 1'000'000;

struct BoardConfig {
    std::array<Signal, kInputPorts> inputs{};
    int request_us = kDefaultRequestUs;
    bool genlock_circuit = false;
    DeviceSetting chip;
    DeviceSetting gpio;
    // Both I2C bus nodes together: absent nodes, or transfers failing from the
    // N-th on (counted over both buses).
    DeviceSetting i2c;
    // I2C devices set by "i2c.B.AA": (bus, address field) -> answers. Devices
    // not listed are fitted.
    std::map<std::pair<int, int>, bool> i2c_present;
    // In time order; events of equal time in file order.
    std::vector<TimelineEvent> events;
};

// 1920x1080p60 on port 0, 1280x720p60 on port 1, nothing on ports 2 and 3,
// no genlock circuit, every device present.
BoardConfig default_board_config();

// Applies the file's settings to config. On a bad line config is left as it
// was and error reads "line N: ...".
bool parse_board_file(std::istream& in, BoardConfig& config, std::string& error);

} // namespace c812::sim
