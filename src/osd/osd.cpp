#include "osd/osd.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/output_frame_wait.h"
#include "core/print.h"
#include "core/register_table.h"

namespace c812 {
namespace {

// The drawing engine is addressed with channel 0; a plane's registers with
// the plane as the channel.
constexpr int kPlaneShown = 0x02;
constexpr int kFillStart = 0x01;
constexpr int kFillBusy = 0x01;
constexpr int kInhibit = 0x20;
constexpr int kOsdBegin = 3;
constexpr int kOsdEnd = 1;
constexpr int kPitchUnit = 128;
// A full-plane fill takes a few milliseconds; 20 ms is far beyond any fill.
constexpr int kFillPolls = 2000;
constexpr int kFillPollUs = 10;

constexpr RegisterValue kPlaneLevels[] = {
    {kOsdLevel0, 0x15}, {kOsdLevel1, 0x15}, {kOsdLevel2, 0x15}, {kOsdLevel3, 0xEF},
    {0x022001, 0x20},   {0x022101, 0x20},   {0x022201, 0x20},   {0x022601, 0x20},
    {0x022701, 0x20},   {0x022801, 0x20},   {0x022C01, 0x20},   {0x022D01, 0x20},
    {0x022E01, 0x20},   {0x023201, 0x40},   {0x023301, 0x40},   {0x023401, 0x40},
    {0x022301, 0},      {0x022401, 0},      {0x022501, 0},      {0x022901, 0},
    {0x022A01, 0},      {0x022B01, 0},      {0x022F01, 0},      {0x023001, 0},
    {0x023101, 0},      {0x023501, 0},      {0x023601, 0},      {0x023701, 0},
};

// The first ten colours become palette entries 0 to 9 and the last ten become entries 246 to 255;
// the entries between are computed.
constexpr std::uint8_t kFixedColours[][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0}, {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};
constexpr int kFirstRuled = 10;
constexpr int kLastRuled = 245;

// Entries 10 to 245 take red from the lowest three index bits, green from the next three and blue
// from the top two. Entry 239, the background, is 224, 160, 192: 239 % 8 is 7, 239 / 8 % 8 is 5
// and 239 / 64 is 3.
constexpr std::array<std::uint8_t, 3 * kOsdPaletteEntries> make_palette() {
    std::array<std::uint8_t, 3 * kOsdPaletteEntries> p{};
    int fixed = 0;
    for (int i = 0; i < kOsdPaletteEntries; ++i) {
        std::uint8_t* rgb = &p[static_cast<std::size_t>(3 * i)];
        if (i >= kFirstRuled && i <= kLastRuled) {
            rgb[0] = static_cast<std::uint8_t>(32 * (i % 8));
            rgb[1] = static_cast<std::uint8_t>(32 * ((i / 8) % 8));
            rgb[2] = static_cast<std::uint8_t>(64 * (i / 64));
        } else {
            for (int k = 0; k < 3; ++k)
                rgb[k] = kFixedColours[fixed][k];
            ++fixed;
        }
    }
    return p;
}

// Bytes from one plane row to the next, from the same code that set_osd writes to the pitch
// registers; a code of 16 means 2048 bytes.
int pitch_bytes() {
    return g.PS_OSDMWI * kPitchUnit;
}

// The plane change takes effect at the next output frame.
void close_osd_update() {
    write_C812(kUpdateControl, kOsdEnd, 0);
    wait1_povs();
    write_C812(kUpdateControl, 0, 0);
}

} // namespace

const std::array<std::uint8_t, 3 * kOsdPaletteEntries> Osd_Palette = make_palette();

void set_osd() {
    print_line("set_osd():Start...");
    g.ST_OSDAD[0] = g.PS_OSDSAD0;
    g.ST_OSDAD[1] = g.PS_OSDSAD1;
    for (int plane = 0; plane < kOsdPlanes; ++plane) {
        write_C812(kOsdMode, 0x40, 0);
        g.OSDCT = 0;
        write_C812(kOsdControl, g.OSDCT, 0);
        write_C812(kOsdPlanePitchCode, g.PS_OSDMWI, plane);
        write_C812(kOsdPitchCode0, g.PS_OSDMWI, 0);
        write_C812(kOsdPitchCode1, g.PS_OSDMWI, 0);
        write_C812(kOsdReadPitchCode, g.PS_OSDRMWI, 0);
        write_C812(kOsdControl2, 1, 0);
        write_register_table(kPlaneLevels, plane);
    }
    for (int plane = 0; plane < kOsdPlanes; ++plane)
        osd_paint(0, g.PS_PANEL_ACT_HW, 0, g.PS_PANEL_ACT_VW, kOsdBackground, plane);
    print_line("set_osd():End...");
}

void osd_write_plt() {
    for (int plane = 0; plane < kOsdPlanes; ++plane) {
        write_C812(kOsdPaletteAddress, 0, plane);
        for (std::uint8_t byte : Osd_Palette)
            write_C812(kOsdPaletteData, byte, plane);
        write_C812(kOsdPaletteLoaded, 64, plane);
    }
}

void osd_paint(int x, int w, int y, int h, int colour, int plane) {
    write_C812(kOsdFillColour, colour & 0xFFFF, 0);
    write_C812(kOsdFillWidth, (w - 1) & 0xFFFF, 0);
    write_C812(kOsdFillHeight, (h - 1) & 0xFFFF, 0);
    write_C812(kMemoryPortWriteAddress, x + y * pitch_bytes() + g.ST_OSDAD[channel_index(plane)],
               0);
    g.OSDCT = (g.OSDCT & 0xF8) | kFillStart;
    write_C812(kOsdControl, g.OSDCT, 0);
    poll_C812(kOsdFillStatus, 0, kFillBusy, 0, kFillPolls, kFillPollUs);
}

void osd_on(int x, int w, int y, int h, int trans, int e, int f, int g_level, int plane) {
    const int display = read_C812(kOsdPlaneDisplay, plane);
    write_C812(kUpdateControl, kOsdBegin, 0);
    write_C812(kOsdPlaneAddress, g.ST_OSDAD[channel_index(plane)], plane);
    write_C812(kOsdWindowHStart, x + g.PS_PANEL_ACT_HST - 6, plane);
    write_C812(kOsdWindowWidth, w, plane);
    write_C812(kOsdWindowVStart, y + g.PS_PANEL_ACT_VST + 1, plane);
    write_C812(kOsdWindowHeight, h, plane);
    write_C812(kOsdPlaneDisplay, (display & 0xEC) | 0x13, plane);
    const int transparent = 0xEE;
    write_C812(kOsdLevel0, trans != 0 ? e & 0xFF : transparent, plane);
    write_C812(kOsdLevel1, trans != 0 ? f & 0xFF : transparent, plane);
    write_C812(kOsdLevel2, trans != 0 ? g_level & 0xFF : transparent, plane);
    write_C812(kOsdLevel3, kOsdBackground, plane);
    close_osd_update();
}

void osd_off(int plane) {
    const int display = read_C812(kOsdPlaneDisplay, plane);
    write_C812(kUpdateControl, kOsdBegin, 0);
    write_C812(kOsdPlaneDisplay, display & ~kPlaneShown & 0xFF, plane);
    close_osd_update();
}

void osd_write_inh_ct(int flag, int value) {
    // The mask 0xD8 drops the old inhibit flag and the low three bits, including the fill start
    // bit, so this write cannot launch another fill.
    g.OSDCT = (flag == 1 ? kInhibit : 0) | (g.OSDCT & 0xD8);
    write_C812(kOsdControl, g.OSDCT, 0);
    write_C812(kOsdControl2, value & 0xFF, 0);
}

int osd_swap_memplane(int x) {
    return x;
}

} // namespace c812
