// The chip's two on-screen display planes: set-up, the palette, filled
// rectangles drawn by the chip's fill engine, and showing or hiding a plane.
#pragma once

#include <array>
#include <cstdint>

namespace c812 {

inline constexpr int kOsdPaletteEntries = 256;
// Palette index of the plane background (also the plane's display level 0x0E).
inline constexpr int kOsdBackground = 239;

// Red, green, blue of each palette entry, in table order.
extern const std::array<std::uint8_t, 3 * kOsdPaletteEntries> Osd_Palette;

void set_osd();
void osd_write_plt();
// Fills w x h pixels at (x, y) of a plane with one palette index and waits
// (bounded) for the fill engine.
void osd_paint(int x, int w, int y, int h, int colour, int plane);
// Shows a plane in a window of output 1's active area.
void osd_on(int x, int w, int y, int h, int trans, int e, int f, int g, int plane);
void osd_off(int plane);
// Sets (flag 1) or clears the drawing inhibit flag; writes the second control byte.
void osd_write_inh_ct(int flag, int value);
int osd_swap_memplane(int x);

} // namespace c812
