#include "long_frames.h"

#include "register_access.h"

#include <algorithm>
#include <cstdio>

namespace c812::host {

std::string long_frame_line(std::span<const std::uint8_t> bytes) {
    std::string line = ":TOVC0200";
    for (std::uint8_t b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

void send_long_frame(BoardLink& link, int channel, const std::string& line,
                     const std::string& what) {
    link.select_channel(channel);
    Received r = link.exchange({line});
    const bool acknowledged =
        std::any_of(r.replies.begin(), r.replies.end(), [](const Reply& x) { return x.is_ack; });
    if (acknowledged && r.lines.empty())
        return;
    std::string lines;
    for (const std::string& l : r.lines)
        lines += "\n  board: " + l;
    throw ConsoleError(what + ": the board did not take the frame" + lines);
}

} // namespace c812::host
