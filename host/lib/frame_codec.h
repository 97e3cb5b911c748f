// Host side of the framing: command frames out, acknowledgements and data
// replies back, and where a value sits in either.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace c812::host {

// Bytes 2..6 of a command frame; bytes 0, 1 and 7 travel as 0.
struct Command {
    std::uint8_t group = 0;
    std::uint8_t function = 0;
    std::uint8_t b4 = 0;
    std::uint8_t b5 = 0;
    std::uint8_t b6 = 0;
    bool operator==(const Command&) const = default;
};

// ":TOVC0200" and the eight bytes as upper-case hex, without a line end.
std::string encode(const Command& command);

struct Reply {
    bool is_ack = true;
    std::array<std::uint8_t, 4> bytes{}; // data replies only
    bool operator==(const Reply&) const = default;
};

// A line the board sent (line end and carriage return may remain). Board
// diagnostics share the line, so a reply is recognised wherever its prefix
// stands; after it come nothing or exactly eight hex digits.
std::optional<Reply> decode_reply(std::string_view line);
// The line holds the reply prefix: a reply, garbled or not.
bool carries_reply(std::string_view line);
// The reply as the board sends it: ":FRVC06" and the digits in lower case.
std::string reply_text(const Reply& reply);

// Where a value travels in a setting frame.
enum class Slot : std::uint8_t {
    B4,
    B5,
    B6,
    V, // 16 bits, b5 low and b6 high
    W, // 16 bits, b4 low and b5 high
};

// How a query's data reply carries its value.
enum class Layout : std::uint8_t {
    Byte,       // byte 1
    Word,       // bytes 1 (low) and 2 (high)
    Indexed,    // byte 1 echoes the query's b4; bytes 2 (low) and 3 (high)
    PairFirst,  // byte 2
    PairSecond, // byte 3
};

// The layout's letter as docs/protocol.md names it: B, W, X or K.
std::string_view layout_letter(Layout layout);

// Puts value (its low 8 or 16 bits, two's complement for negatives) into the slot.
void place(Command& command, Slot slot, int value);
// The data reply has the layout's shape: byte 0 is 01, the bytes the
// layout leaves 0 are 0, an indexed reply echoes b4.
bool fits(const Reply& reply, Layout layout, std::uint8_t b4 = 0);
// The value of a data reply; signed values are 16-bit two's complement.
// Nothing when the reply does not fit the layout.
std::optional<int> extract(const Reply& reply, Layout layout, bool is_signed, std::uint8_t b4 = 0);

} // namespace c812::host
