// The outside world as the control code sees it: the four seams and the
// directory that stands for "/home" on the board.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/devices.h"
#include "platform/shell.h"
#include "platform/snapshot.h"

#include <string>

namespace c812 {

struct Platform {
    Devices* devices = nullptr;
    Console* console = nullptr;
    Clock* clock = nullptr;
    Shell* shell = nullptr;
    // Pictures of the outputs; only the simulated board has them.
    Snapshot* snapshot = nullptr;
    std::string home = "/home";
    // Pause after a main-loop pass that found nothing to do; 0: never pause.
    long idle_sleep_us = 0;

    // A path the board keeps under "/home" (name without a leading slash).
    std::string home_path(const std::string& name) const { return home + "/" + name; }
};

} // namespace c812
