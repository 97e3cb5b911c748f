/*
 * Turns byte accesses to three registers into accesses to a table of 32-bit entries per channel.
 * Reads and writes of the data port share one position, so either kind moves the other along.
 */
#include "sim/chroma_table.h"

namespace c812::sim {
namespace {

constexpr int kColorBanks[kChannels] = {0x05, 0x10};

} // namespace

void ChromaTable::attach(RegisterRoutes& routes) {
    for (int bank : kColorBanks) {
        routes.route(bank, kControl, *this);
        routes.route(bank, kIndex, *this);
        routes.route(bank, kData, *this);
    }
}

ChromaTable::Channel& ChromaTable::channel_of(int bank) {
    return channels_[bank == kColorBanks[1] ? 1 : 0];
}

void ChromaTable::next_byte(Channel& ch) {
    if (++ch.byte == 4) {
        ch.byte = 0;
        // After the last byte of entry 4095 the port continues at entry 0.
        ch.index = (ch.index + 1) % kEntries;
    }
}

std::uint8_t ChromaTable::read(int bank, int reg, std::uint8_t stored) {
    if (reg != kData)
        return stored;
    Channel& ch = channel_of(bank);
    std::uint8_t value = byte_of(ch.entries[static_cast<std::size_t>(ch.index)], ch.byte);
    next_byte(ch);
    return value;
}

void ChromaTable::written(int bank, int reg, std::uint8_t value) {
    Channel& ch = channel_of(bank);
    if (reg == kControl) {
        ch.index_high_next = false;
    } else if (reg == kIndex) {
        if (ch.index_high_next)
            ch.index = (value << 8) | (ch.index & 0xFF);
        else
            ch.index = (ch.index & 0xFF00) | value;
        // Keeps the index inside the table: bytes 0x34 then 0x12 form 0x1234, which wraps to
        // 0x234.
        ch.index %= kEntries;
        ch.index_high_next = !ch.index_high_next;
        // An index write abandons a partly transferred entry, so the next data byte is byte 0.
        ch.byte = 0;
    } else if (reg == kData) {
        std::uint32_t& entry = ch.entries[static_cast<std::size_t>(ch.index)];
        int shift = 8 * ch.byte;
        entry = (entry & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
        next_byte(ch);
    }
}

} // namespace c812::sim
