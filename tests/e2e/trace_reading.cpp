/*
 * Decodes the program's text trace for the tests. It replays the GPIO output writes as pin levels,
 * shifts in one data bit at each rising clock edge, and turns the last 24 bits into a frequency
 * when a strobe rises. Both trace functions use the same marker test, so a word's part number
 * indexes the result of split_at_markers for the same trace. Levels start low and bits carry over
 * from line to line, so the trace must be passed from its start.
 */
#include "e2e/trace_reading.h"

#include "e2e/program_runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace c812::e2e {
namespace {

// Must agree with the "R FE " prefix in is_marker, or the markers sent would not be found.
constexpr int kMarkerBank = 0xFE;

// Chip GPIO output rows: bank 0x17, register 0x17 + pin / 8.
constexpr int kGpioOutputRow = 0x17;
constexpr int kClockPin = 23, kDataPin = 24;
constexpr int kStrobePins[2] = {25, 26};
constexpr double kDoubledReferenceHz = 28636360.0;

struct Write {
    int bank, reg, width;
    std::uint32_t value;
};

bool parse_write(const std::string& line, Write& w) {
    unsigned bank = 0, reg = 0, value = 0;
    int width = 0;
    if (std::sscanf(line.c_str(), "W %x %x %d %x", &bank, &reg, &width, &value) != 4)
        return false;
    w = {static_cast<int>(bank), static_cast<int>(reg), width, value};
    return true;
}

bool is_marker(const std::string& line) {
    return line.rfind("R FE ", 0) == 0;
}

} // namespace

std::vector<SynthesizerWord> synthesizer_words(const std::vector<std::string>& trace) {
    bool level[64] = {};
    std::uint32_t shift = 0;
    int bits = 0;
    std::vector<SynthesizerWord> words;
    int part = 0;
    for (const std::string& line : trace) {
        if (is_marker(line))
            ++part;
        Write w;
        // Only registers 0x19 and 0x1A pass, which hold pins 16 to 31 and so the clock, data and
        // strobe pins.
        if (!parse_write(line, w) || w.bank != 0x17 || w.width != 1 || w.reg < kGpioOutputRow + 2 ||
            w.reg > kGpioOutputRow + 3)
            continue;
        const int first_pin = (w.reg - kGpioOutputRow) * 8;
        bool next[64];
        std::copy(std::begin(level), std::end(level), next);
        for (int i = 0; i < 8; ++i)
            next[first_pin + i] = (w.value >> i) & 1;
        if (next[kClockPin] && !level[kClockPin]) {
            shift = ((shift << 1) | (next[kDataPin] ? 1 : 0)) & 0xFFFFFF;
            ++bits;
        }
        for (int s = 0; s < 2; ++s) {
            // A strobe after fewer than 24 bits is ignored and keeps the count.
            if (next[kStrobePins[s]] && !level[kStrobePins[s]] && bits >= 24) {
                // For example, shift 0x400 gives divider 0 + 2 and multiplier 8 + 8, so 28636360 *
                // 16 / 2 / 4 = 57272720 Hz.
                const int reference_divider = static_cast<int>(shift & 0x7F) + 2;
                const int multiplier = static_cast<int>((shift >> 7) & 0x1FF) + 8;
                words.push_back(
                    {s, kDoubledReferenceHz * multiplier / reference_divider / 4.0, part});
                bits = 0;
            }
        }
        std::copy(std::begin(next), std::end(next), level);
    }
    return words;
}

std::string marker_frame(int n) {
    return frame(0x69, 1, kMarkerBank, n);
}

std::vector<std::vector<std::string>> split_at_markers(const std::vector<std::string>& trace) {
    // Starts with one part, so n markers give n + 1 parts, some possibly empty.
    std::vector<std::vector<std::string>> parts(1);
    for (const std::string& line : trace) {
        if (is_marker(line))
            parts.emplace_back();
        else
            parts.back().push_back(line);
    }
    return parts;
}

} // namespace c812::e2e
