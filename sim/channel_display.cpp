#include "sim/channel_display.h"

#include <algorithm>

namespace c812::sim {
namespace {

constexpr int kDisplayBank = 0x04;
constexpr int kHStart = 0x08;
constexpr int kWidth = 0x0A;
constexpr int kVStart = 0x0C;
constexpr int kHeight = 0x0E;
constexpr int kHUpEnable = 0x3E;
constexpr int kHUpRatio = 0x41;
constexpr int kVUpEnable = 0x43;
constexpr int kVUpRatio = 0x46;
// With bit 6 of its enable the vertical up-scaler holds two more lines.
constexpr std::uint8_t kVUpLineBuffer = 0x40;
constexpr int kVLead = 4;
constexpr int kVLeadLineBuffer = 6;
// The display height register counts three lines the raster never shows.
constexpr int kHeightExtra = 3;

constexpr int kMemoryBank = 0x0B;
constexpr int kReadAddress = 0x08; // the buffer read while buffer 0 is written
constexpr int kReadPitch = 0x28;
constexpr int kPitchUnit = 512;
constexpr int kBytesPerPixel = 4;

constexpr int kColourBank = 0x05;
constexpr int kBackground = 0x40;
constexpr int kBackgroundControl = 0x43;
constexpr std::uint8_t kForceBackground = 0x01;

constexpr int kOutputBank = 0x01;
constexpr int kMirror = 0x23;

// Ratio codes are fractions of this: one output step advances (ratio - 1) / 65536 of a memory
// unit.
constexpr std::uint32_t kUnit = 65536;
constexpr int kMinRatio = 10; // smaller ratio codes leave the scaler off

// Output size of a scaler direction that reads `memory` units.
int scaled_size(int memory, bool enabled, std::uint32_t ratio) {
    // The minimum ratio also keeps the divisor ratio - 1 below from becoming zero.
    if (!enabled || ratio < kMinRatio || memory < 2)
        return memory;
    // Scales the distance between first and last unit, then adds one: 960 units at ratio 32769
    // give 959 * 65536 / 32768 + 1 = 1919. Small ratios give huge sizes, hence the cap.
    const std::uint64_t large =
        (static_cast<std::uint64_t>(memory - 1) * kUnit + (ratio - 1) / 2) / (ratio - 1) + 1;
    return static_cast<int>(std::min<std::uint64_t>(large, kMaxPictureSize));
}

// Memory unit shown at output unit i.
int source_of(int i, int memory, int output) {
    // An output of 1 would make the divisor below zero. The general case maps first to first and
    // last to last, rounding between: 3 units over 5 outputs read 0, 1, 1, 2, 2.
    if (output <= 1 || memory == output)
        return std::min(i, memory - 1);
    return static_cast<int>((static_cast<std::int64_t>(i) * (memory - 1) + (output - 1) / 2) /
                            (output - 1));
}

} // namespace

// Blue is the lowest byte: 0xFF8000 gives blue 0, green 128, red 255.
Pixel colour_of(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb >> 16)};
}

Pixel background_colour(const RegisterFile& registers, int channel) {
    return colour_of(registers.word(channel_bank(kColourBank, channel), kBackground, 3));
}

ChannelPicture channel_picture(const RegisterFile& r, const DdrMemory& ddr, int channel,
                               const ColourStage& colour) {
    const int display = channel_bank(kDisplayBank, channel);
    const int memory = channel_bank(kMemoryBank, channel);
    ChannelPicture p;
    const int memory_width =
        std::min<int>(static_cast<int>(r.word(display, kWidth, 2)), kMaxPictureSize);
    p.width =
        scaled_size(memory_width, r.get(display, kHUpEnable) != 0, r.word(display, kHUpRatio, 2));
    const std::uint8_t v_enable = r.get(display, kVUpEnable);
    const int v_lead = (v_enable & kVUpLineBuffer) != 0 ? kVLeadLineBuffer : kVLead;
    p.raster_x = static_cast<int>(r.word(display, kHStart, 2));
    p.raster_y = static_cast<int>(r.word(display, kVStart, 2)) + v_lead;
    p.height = std::clamp(static_cast<int>(r.word(display, kHeight, 2)) + kHeightExtra - v_lead, 0,
                          kMaxPictureSize);
    if (memory_width <= 0 || p.height <= 0) {
        p.width = p.height = 0;
        return p;
    }
    // Lines of memory the up-scaler stretches over the shown height.
    int memory_lines = p.height;
    const std::uint32_t v_ratio = r.word(display, kVUpRatio, 2);
    if (v_enable != 0 && v_ratio >= kMinRatio)
        memory_lines =
            static_cast<int>(
                (static_cast<std::uint64_t>(p.height - 1) * (v_ratio - 1) + kUnit / 2) / kUnit) +
            1;

    p.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height),
                    Pixel{0, 0, 0});
    const std::uint8_t colour_control =
        r.get(channel_bank(kColourBank, channel), kBackgroundControl);
    // Only the forced colour stands in for the picture: without it the
    // display reads memory, signal or not.
    if ((colour_control & kForceBackground) != 0) {
        std::fill(p.pixels.begin(), p.pixels.end(), background_colour(r, channel));
        return p;
    }
    const std::uint32_t address = r.word(memory, kReadAddress, 4);
    const auto pitch =
        static_cast<std::int32_t>(static_cast<std::int8_t>(r.get(memory, kReadPitch))) * kPitchUnit;
    const bool mirror = (r.get(channel_bank(kOutputBank, channel), kMirror) & 1) != 0;
    std::vector<int> columns(static_cast<std::size_t>(p.width));
    for (int x = 0; x < p.width; ++x) {
        const int m = source_of(x, memory_width, p.width);
        columns[static_cast<std::size_t>(x)] = mirror ? memory_width - 1 - m : m;
    }
    int cached_line = -1;
    std::vector<Pixel> stored(static_cast<std::size_t>(memory_width));
    std::vector<Pixel> line(stored.size());
    for (int y = 0; y < p.height; ++y) {
        const int m = source_of(y, memory_lines, p.height);
        if (m != cached_line) {
            const std::uint32_t at =
                (address + static_cast<std::uint32_t>(static_cast<std::int64_t>(m) * pitch)) &
                DdrMemory::kAddressMask;
            const std::vector<std::uint8_t> bytes =
                ddr.read(at, static_cast<std::size_t>(memory_width) * kBytesPerPixel);
            for (std::size_t i = 0; i < stored.size(); ++i)
                stored[i] = {bytes[i * kBytesPerPixel], bytes[i * kBytesPerPixel + 1],
                             bytes[i * kBytesPerPixel + 2]};
            colour.line(stored, line);
            cached_line = m;
        }
        Pixel* out = &p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width)];
        for (int x = 0; x < p.width; ++x)
            out[x] = line[static_cast<std::size_t>(columns[static_cast<std::size_t>(x)])];
    }
    return p;
}

} // namespace c812::sim
