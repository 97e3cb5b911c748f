/*
 * Models the OSD's fill command, its palettes and the plane settings. A fill writes DDR at once,
 * inside the register write that starts it, and only its busy bit lasts, until a time worked out
 * from the size. Palette bytes enter through an address and a data register per plane, while
 * plane() gathers the remaining settings from the register file on demand.
 */
#include "sim/osd_engine.h"

#include <algorithm>
#include <vector>

namespace c812::sim {
namespace {

constexpr std::uint8_t kFillStart = 0x07;
constexpr std::uint8_t kBusy = 0x01;
constexpr int kPitchUnit = 128;
constexpr int kPaletteBytes = 3 * kOsdPaletteEntries;

// Plane registers.
constexpr int kDisplay = 0x09;
constexpr std::uint8_t kShown = 0x02;
constexpr int kTransparent = 0x0B; // four indexes, 0x0B-0x0E
constexpr int kHStart = 0x0F;
constexpr int kWidth = 0x11;
constexpr int kVStart = 0x13;
constexpr int kHeight = 0x15;
constexpr int kStart = 0x17;
constexpr int kPitch = 0x1B;
// The plane's first pixel leaves the OSD pipeline this many pixels after the
// programmed start, and its first line one line before it.
constexpr int kHLead = 6;
constexpr int kVLead = -1;

int plane_of_bank(int bank) {
    for (int p = 0; p < kOsdPlanes; ++p)
        if (bank == OsdEngine::kPlaneBank[p])
            return p;
    return -1;
}

} // namespace

void OsdEngine::attach(RegisterRoutes& routes) {
    routes.route(kBank, kControl, *this);
    routes.route(kBank, kFillStatus, *this);
    for (int bank : kPlaneBank) {
        routes.route(bank, kPaletteAddress, *this);
        routes.route(bank, kPaletteData, *this);
    }
}

std::uint8_t OsdEngine::read(int bank, int reg, std::uint8_t stored) {
    // Only the busy bit is replaced; the other bits read as they were stored.
    if (bank == kBank && reg == kFillStatus)
        return clock_.now_us() < busy_until_us_ ? static_cast<std::uint8_t>(stored | kBusy)
                                                : static_cast<std::uint8_t>(stored & ~kBusy);
    return stored;
}

void OsdEngine::written(int bank, int reg, std::uint8_t value) {
    // A start with any of the three fill bits runs immediately, so colour, size, address and pitch
    // must be programmed before it.
    if (bank == kBank) {
        if (reg == kControl && (value & kFillStart) != 0)
            fill();
        return;
    }
    const int p = plane_of_bank(bank);
    if (p < 0)
        return;
    int& pointer = palette_pointer_[static_cast<std::size_t>(p)];
    if (reg == kPaletteAddress) {
        // An entry takes three bytes, so index 5 puts the pointer at byte 15.
        pointer = 3 * value;
    } else if (reg == kPaletteData) {
        palettes_[static_cast<std::size_t>(p)][static_cast<std::size_t>(pointer)] = value;
        // Moves on by itself, so a whole palette can be loaded after one address write; past the
        // last byte it returns to entry 0.
        pointer = (pointer + 1) % kPaletteBytes;
    }
}

void OsdEngine::fill() {
    const std::uint8_t colour = registers_.get(kBank, kFillColour);
    // The size registers hold one less than the size: 719 fills 720 pixels, and 0 still fills one.
    const std::uint32_t width = registers_.word(kBank, kFillWidth, 2) + 1;
    const std::uint32_t height = registers_.word(kBank, kFillHeight, 2) + 1;
    const std::uint32_t start = registers_.word(kBank, kFillAddress, 4);
    const std::uint32_t pitch = registers_.get(kBank, kFillPitch) * kPitchUnit;
    // All lines are alike, so one is built and written repeatedly.
    const std::vector<std::uint8_t> line(width, colour);
    for (std::uint32_t y = 0; y < height; ++y)
        ddr_.write((start + y * pitch) & DdrMemory::kAddressMask, line);
    ++fills_;
    // Widened before multiplying, because 65536 by 65536 would wrap to 0 in 32 bits.
    const std::int64_t bytes = static_cast<std::int64_t>(width) * height;
    // At least 1 microsecond, so that even a one-pixel fill is seen as busy until the clock moves.
    busy_until_us_ = clock_.now_us() + std::max<std::int64_t>(1, bytes / kFillBytesPerUs);
}

Pixel OsdEngine::palette(int plane, int index) const {
    const auto& p = palettes_[static_cast<std::size_t>(plane & 1)];
    const std::size_t at = static_cast<std::size_t>(3 * (index & 0xFF));
    // The three bytes of an entry are handed to the pixel in the reverse of the order they were
    // written.
    return {p[at + 2], p[at + 1], p[at]};
}

OsdPlane OsdEngine::plane(int plane) const {
    const int bank = kPlaneBank[plane & 1];
    OsdPlane o;
    o.shown = (registers_.get(bank, kDisplay) & kShown) != 0;
    o.start = registers_.word(bank, kStart, 4) & DdrMemory::kAddressMask;
    o.pitch = registers_.get(bank, kPitch) * kPitchUnit;
    // Converted to signed before the offset is added: a vertical start of 0 gives raster line -1,
    // not a huge unsigned number. A horizontal start of 100 gives 106.
    o.raster_x = static_cast<int>(registers_.word(bank, kHStart, 2)) + kHLead;
    o.raster_y = static_cast<int>(registers_.word(bank, kVStart, 2)) + kVLead;
    o.width = static_cast<int>(registers_.word(bank, kWidth, 2));
    o.height = static_cast<int>(registers_.word(bank, kHeight, 2));
    for (int i = 0; i < 4; ++i)
        o.transparent[static_cast<std::size_t>(i)] = registers_.get(bank, kTransparent + i);
    return o;
}

} // namespace c812::sim
