// Frames longer than a command frame (the six-axis block write and the
// fast syncs): their line, and sending one for a channel.
#pragma once

#include "board_link.h"

#include <cstdint>
#include <span>
#include <string>

namespace c812::host {

// ":TOVC0200" and the bytes as upper-case hex, without a line end.
std::string long_frame_line(std::span<const std::uint8_t> bytes);

// Sends a long frame that names its channel; the board takes that channel
// as the one selected, and so does the link. A frame the board does not
// acknowledge, or answers with a line of its own (a refusal), throws
// ConsoleError naming what.
void send_long_frame(BoardLink& link, int channel, const std::string& line,
                     const std::string& what);

} // namespace c812::host
