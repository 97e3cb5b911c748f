#include "sim/histogram_counters.h"

#include "sim/channel_display.h"

#include <algorithm>

namespace c812::sim {
namespace {

constexpr std::uint8_t kEnabled = 0x10;
constexpr std::uint8_t kCodeMask = 0x0F;
// Scale code c keeps a window of up to 2^(22 - c) pixels within a byte.
constexpr int kShiftAtCode0 = 14;
constexpr std::uint32_t kByteMax = 255;
constexpr int kLumaShift = 5; // 256 levels in eight bins

// Registers that move no picture: the OSD engine, its planes, the histogram
// itself and the chip-wide status and GPIO rows.
bool leaves_picture(int bank, int reg) {
    switch (bank) {
    case 0x00:
        return (reg >= 0x1D && reg <= 0x21) || (reg >= 0x26 && reg <= 0x29) ||
               (reg >= 0x2C && reg <= 0x37);
    case 0x02:
    case 0x0D:
    case 0x17:
    case HistogramCounters::kBank:
        return true;
    case HistogramCounters::kScaleBank[0]:
    case HistogramCounters::kScaleBank[1]:
        return reg == HistogramCounters::kScale;
    // An unlisted register counts as moving the picture. That costs at most a needless count,
    // whereas listing a register that does move it would leave stale bins.
    default:
        return false;
    }
}

// The weights add up to 256, so white gives 255 * 256 >> 8 = 255, which falls in the last bin, 255
// >> 5 = 7.
int luma(const Pixel& p) {
    return (77 * p.red + 150 * p.green + 29 * p.blue) >> 8;
}

} // namespace

void HistogramCounters::attach(RegisterRoutes& routes) {
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < kBins; ++k)
            routes.route(kBank, kFirstBin[c] + k, *this);
}

void HistogramCounters::note_write(int bank, int reg) {
    if (!leaves_picture(bank, reg))
        ++generation_;
}

std::array<std::uint32_t, HistogramCounters::kBins> HistogramCounters::counts(int channel) {
    Counts& c = counts_[static_cast<std::size_t>(channel & 1)];
    if (c.generation == generation_)
        return c.bins;
    capture_.update();
    const ColourStage colour(registers_, chroma_.table(channel & 1), channel & 1);
    const ChannelPicture picture = channel_picture(registers_, ddr_, channel & 1, colour);
    c.bins.fill(0);
    for (const Pixel& p : picture.pixels)
        ++c.bins[static_cast<std::size_t>(luma(p) >> kLumaShift)];
    c.generation = generation_;
    return c.bins;
}

std::uint8_t HistogramCounters::read(int bank, int reg, std::uint8_t stored) {
    if (bank != kBank)
        return stored;
    const int channel = reg >= kFirstBin[1] ? 1 : 0;
    const std::uint8_t scale = registers_.get(kScaleBank[channel], kScale);
    if ((scale & kEnabled) == 0)
        return 0;
    // Code 2 shifts by 12: 2^20 pixels give 256, which is then held at 255. Code 15 would give -1,
    // an undefined shift, hence the floor of 0.
    const int shift = std::max(0, kShiftAtCode0 - (scale & kCodeMask));
    const std::uint32_t count = counts(channel)[static_cast<std::size_t>(reg - kFirstBin[channel])];
    return static_cast<std::uint8_t>(std::min(count >> shift, kByteMax));
}

} // namespace c812::sim
