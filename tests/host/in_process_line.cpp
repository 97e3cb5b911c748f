/*
 * Cuts what the host library writes into whole lines, runs the board's intake on each until it
 * reports no more work, and keeps the printed output for the next read.
 */
#include "in_process_line.h"

#include "hostlink/framing.h"

namespace c812::host::test {

void InProcessLine::write(std::string_view bytes) {
    partial_ += bytes;
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        std::string line = partial_.substr(0, end + 1);
        partial_.erase(0, end + 1);
        lines_.push_back(line.substr(0, end));
        console_.send(line);
        while (Communicate_Device_RW()) {
        }
        output_ += console_.take_out();
    }
}

std::string InProcessLine::read(std::chrono::milliseconds) {
    return std::exchange(output_, {});
}

} // namespace c812::host::test
