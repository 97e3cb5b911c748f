/*
 * Applies configure and write requests to a table of line states, refusing other requests and null
 * records through errno.
 */
#include "sim/host_gpio.h"

#include <cerrno>

namespace c812::sim {

int HostGpio::request(unsigned long request, void* arg) {
    if (request != kGpioConfigure && request != kGpioWrite) {
        errno = ENOTTY;
        return -1;
    }
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    const auto& record = *static_cast<const C81X_GPIO_Request*>(arg);
    Line& line = lines_[record.line];
    // Configuring leaves the stored level alone, so a line switched to input and back drives its
    // earlier level again.
    if (request == kGpioConfigure) {
        line.output = record.mode == kGpioModeOutput;
        line.option = record.option;
    } else if (line.output) {
        // Like a real line, an input ignores writes.
        line.level = record.value != 0;
    }
    return 0;
}

} // namespace c812::sim
