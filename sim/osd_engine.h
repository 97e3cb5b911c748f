// The chip's on-screen display engine: the fill engine that paints
// rectangles of one palette index into plane memory, with its busy bit, and
// the palette of each of the two planes, loaded through an address and a data
// port. The planes' window and display registers are plain storage; the
// output composer reads them.
#pragma once

#include "platform/clock.h"
#include "sim/ddr_memory.h"
#include "sim/register_space.h"
#include "sim/test_picture.h"

#include <array>
#include <cstdint>

namespace c812::sim {

inline constexpr int kOsdPlanes = 2;
inline constexpr int kOsdPaletteEntries = 256;

// What the composer needs of one plane, as its registers say.
struct OsdPlane {
    bool shown = false;
    std::uint32_t start = 0;
    std::uint32_t pitch = 0; // bytes
    // Raster position of the plane's first pixel (pixels and lines from sync).
    int raster_x = 0, raster_y = 0;
    int width = 0, height = 0;
    // Palette indexes through which the video shows.
    std::array<std::uint8_t, 4> transparent{};
};

class OsdEngine : public RegisterBehaviour {
  public:
    static constexpr int kBank = 0x00;
    static constexpr int kControl = 0x1E;
    static constexpr int kFillColour = 0x20;
    static constexpr int kFillAddress = 0x26;
    static constexpr int kFillStatus = 0x2C;
    static constexpr int kFillPitch = 0x2E;
    static constexpr int kFillWidth = 0x33;
    static constexpr int kFillHeight = 0x35;
    static constexpr int kPlaneBank[kOsdPlanes] = {0x02, 0x0D};
    static constexpr int kPaletteAddress = 0x1C;
    static constexpr int kPaletteData = 0x1D;
    // The fill engine writes this many bytes of plane memory per microsecond.
    static constexpr std::int64_t kFillBytesPerUs = 256;

    OsdEngine(const RegisterFile& registers, DdrMemory& ddr, Clock& clock)
        : registers_(registers), ddr_(ddr), clock_(clock) {}
    void attach(RegisterRoutes& routes);

    // Bit 0 of the fill status reads set while a fill runs.
    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    // A control byte with any of bits 0-2 set starts a fill; palette data
    // bytes are stored at the palette address, which moves on.
    void written(int bank, int reg, std::uint8_t value) override;

    Pixel palette(int plane, int index) const;
    OsdPlane plane(int plane) const;
    int fills() const { return fills_; }

  private:
    void fill();

    const RegisterFile& registers_;
    DdrMemory& ddr_;
    Clock& clock_;
    std::int64_t busy_until_us_ = 0;
    int fills_ = 0;
    std::array<std::array<std::uint8_t, 3 * kOsdPaletteEntries>, kOsdPlanes> palettes_{};
    std::array<int, kOsdPlanes> palette_pointer_{};
};

} // namespace c812::sim
