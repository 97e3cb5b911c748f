#include "frame_codec.h"

#include "core/link_format.h"

#include <cstdio>

namespace c812::host {
namespace {

int sign_extend_16(int v) {
    return v >= 0x8000 ? v - 0x10000 : v;
}

} // namespace

std::string encode(const Command& c) {
    char text[sizeof link::kFrameHeader + 2 * link::kFrameBytes];
    std::snprintf(text, sizeof text, "%s%02X%02X%02X%02X%02X%02X%02X%02X", link::kFrameHeader, 0, 0,
                  c.group, c.function, c.b4, c.b5, c.b6, 0);
    return text;
}

std::optional<Reply> decode_reply(std::string_view line) {
    const std::string_view prefix = link::kReplyPrefix;
    std::size_t at = line.find(prefix);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + prefix.size());
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
        rest.remove_suffix(1);
    Reply reply;
    if (rest.empty())
        return reply;
    if (rest.size() != 2 * link::kReplyBytes)
        return std::nullopt;
    reply.is_ack = false;
    for (std::size_t i = 0; i < link::kReplyBytes; ++i) {
        int high = link::hex_digit(rest[2 * i]);
        int low = link::hex_digit(rest[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        reply.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return reply;
}

bool carries_reply(std::string_view line) {
    return line.find(link::kReplyPrefix) != std::string_view::npos;
}

std::string reply_text(const Reply& r) {
    std::string text = link::kReplyPrefix;
    if (r.is_ack)
        return text;
    char digits[2 * link::kReplyBytes + 1];
    std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x", r.bytes[0], r.bytes[1], r.bytes[2],
                  r.bytes[3]);
    return text + digits;
}

bool fits(const Reply& r, Layout layout, std::uint8_t b4) {
    const auto& b = r.bytes;
    if (r.is_ack || b[0] != 0x01)
        return false;
    switch (layout) {
    case Layout::Byte:
        return b[2] == 0 && b[3] == 0;
    case Layout::Word:
        return b[3] == 0;
    case Layout::Indexed:
        return b[1] == b4;
    case Layout::PairFirst:
    case Layout::PairSecond:
        return b[1] == 0;
    }
    return false;
}

std::string_view layout_letter(Layout layout) {
    switch (layout) {
    case Layout::Byte:
        return "B";
    case Layout::Word:
        return "W";
    case Layout::Indexed:
        return "X";
    case Layout::PairFirst:
    case Layout::PairSecond:
        return "K";
    }
    return "";
}

void place(Command& c, Slot slot, int value) {
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    const auto high = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    switch (slot) {
    case Slot::B4:
        c.b4 = low;
        break;
    case Slot::B5:
        c.b5 = low;
        break;
    case Slot::B6:
        c.b6 = low;
        break;
    case Slot::V:
        c.b5 = low;
        c.b6 = high;
        break;
    case Slot::W:
        c.b4 = low;
        c.b5 = high;
        break;
    }
}

std::optional<int> extract(const Reply& r, Layout layout, bool is_signed, std::uint8_t b4) {
    if (!fits(r, layout, b4))
        return std::nullopt;
    const auto& b = r.bytes;
    int value = 0;
    switch (layout) {
    case Layout::Byte:
        return b[1];
    case Layout::Word:
        value = b[1] | (b[2] << 8);
        break;
    case Layout::Indexed:
        value = b[2] | (b[3] << 8);
        break;
    case Layout::PairFirst:
        return b[2];
    case Layout::PairSecond:
        return b[3];
    }
    return is_signed ? sign_extend_16(value) : value;
}

} // namespace c812::host
