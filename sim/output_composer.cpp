#include "sim/output_composer.h"

#include "sim/channel_display.h"

#include <algorithm>
#include <array>
#include <optional>

namespace c812::sim {
namespace {

constexpr int kTimingBank = 0x01;
constexpr int kStartUp = 0x50;
constexpr std::uint8_t kRunning = 0xF3;
constexpr int kHTotal = 0x0A;
constexpr int kInterlace = 0x22;
// Both bits must be set for the raster to count as interlaced.
constexpr std::uint8_t kInterlaceBits = 0x09;
constexpr int kActiveBank = 0x03;
constexpr int kActiveHStart = 0x08;
constexpr int kActiveHEnd = 0x0A;
constexpr int kActiveVStart = 0x0C;
constexpr int kActiveVEnd = 0x0E;
// The active-line registers count from five lines (seven when interlaced)
// after the first active line.
constexpr int kVLead = 5;
constexpr int kVLeadInterlaced = 7;

constexpr int kMixerBank = 0x00;
constexpr int kKeyEnable = 0x6A;
constexpr int kKeyRed = 0x6B;     // green and blue follow
constexpr int kKeyOutside = 0x6E; // channel 0, channel 1
constexpr int kKeyInside = 0x70;  // channel 0, channel 1
constexpr int kMixerControl = 0x72;
constexpr std::uint8_t kMixAlphas = 0x01;
constexpr std::uint8_t kMixKey = 0x08;
constexpr int kOutsideAlpha = 0x74;
constexpr int kCh0Alpha = 0x76;
constexpr int kCh1Alpha = 0x79;
constexpr int kOverlapCh0 = 0x7A;
constexpr int kOverlapCh1 = 0x7B;
// The weight that passes a pixel unchanged; alphas run from 0 to 64.
constexpr int kFull = 64;

struct Active {
    int x0 = 0, y0 = 0, width = 0, height = 0;
};

// Turns the raster registers into an origin and a size. The end line gets a lead of five in both
// modes, so interlaced start 20 and end 502 give y0 = 27 and height 480.
Active active_area(const RegisterFile& r, int output) {
    const int timing = channel_bank(kTimingBank, output);
    const int active = channel_bank(kActiveBank, output);
    const bool interlaced = (r.get(timing, kInterlace) & kInterlaceBits) == kInterlaceBits;
    Active a;
    a.x0 = static_cast<int>(r.word(active, kActiveHStart, 2));
    a.width = static_cast<int>(r.word(active, kActiveHEnd, 2)) - a.x0;
    a.y0 = static_cast<int>(r.word(active, kActiveVStart, 2)) +
           (interlaced ? kVLeadInterlaced : kVLead);
    a.height = static_cast<int>(r.word(active, kActiveVEnd, 2)) + kVLead - a.y0;
    // Unset or reversed registers give zero or negative sizes. Both sizes become 0 together, so
    // the width alone tells running() that there is no area.
    if (a.width <= 0 || a.height <= 0 || a.width > kMaxPictureSize || a.height > kMaxPictureSize)
        a.width = a.height = 0;
    return a;
}

// Weighted mean in 64ths, rounded down: alpha 16 with p = 200 and q = 40 gives (3200 + 1920) / 64
// = 80. The clamp is needed because an alpha register can hold up to 255, which would make q's
// weight negative.
std::uint8_t mix(int alpha, std::uint8_t p, std::uint8_t q) {
    alpha = std::clamp(alpha, 0, kFull);
    return static_cast<std::uint8_t>((alpha * p + (kFull - alpha) * q) / kFull);
}

Pixel mix(int alpha, const Pixel& p, const Pixel& q) {
    if (alpha >= kFull)
        return p;
    if (alpha <= 0)
        return q;
    return {mix(alpha, p.blue, q.blue), mix(alpha, p.green, q.green), mix(alpha, p.red, q.red)};
}

Pixel scaled(int alpha, const Pixel& p) {
    return mix(alpha, p, Pixel{0, 0, 0});
}

// Saturates at 255, since the two overlap alphas may add up to more than 64.
Pixel sum(const Pixel& p, const Pixel& q) {
    auto add = [](int a, int b) { return static_cast<std::uint8_t>(std::min(a + b, 255)); };
    return {add(p.blue, q.blue), add(p.green, q.green), add(p.red, q.red)};
}

// The mixer as its registers stand.
struct Mixer {
    int outside = kFull;
    std::array<int, kChannels> alone{kFull, kFull};
    // With the alpha bit clear, channel 1 covers channel 0 where both have a pixel.
    std::array<int, kChannels> overlap{0, kFull};
    bool key = false;
    std::array<std::uint8_t, 3> key_min{}, key_max{};
    std::array<int, kChannels> key_inside{}, key_outside{};

    explicit Mixer(const RegisterFile& r) {
        const std::uint8_t control = r.get(kMixerBank, kMixerControl);
        if (control & kMixAlphas) {
            outside = r.get(kMixerBank, kOutsideAlpha);
            alone = {r.get(kMixerBank, kCh0Alpha), r.get(kMixerBank, kCh1Alpha)};
            overlap = {r.get(kMixerBank, kOverlapCh0), r.get(kMixerBank, kOverlapCh1)};
        }
        key = (control & kMixKey) != 0 && (r.get(kMixerBank, kKeyEnable) & 1) != 0;
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t range = r.get(kMixerBank, kKeyRed + i);
            // The low nibble bounds the component from below, the high nibble from above: 0xA4
            // gives 0x40 to 0xAF. A byte such as 0x4A gives an empty range, so every pixel takes
            // the outside alpha.
            key_min[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((range & 0x0F) << 4);
            key_max[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(range | 0x0F);
        }
        for (int c = 0; c < kChannels; ++c) {
            key_outside[static_cast<std::size_t>(c)] = r.get(kMixerBank, kKeyOutside + c);
            key_inside[static_cast<std::size_t>(c)] = r.get(kMixerBank, kKeyInside + c);
        }
    }

    // A channel's pixel through the colour key: what lies below shows where
    // the key makes it transparent.
    Pixel keyed(int channel, const Pixel& p, const Pixel& below) const {
        if (!key)
            return p;
        const std::uint8_t rgb[3] = {p.red, p.green, p.blue};
        bool inside = true;
        for (std::size_t i = 0; i < 3; ++i)
            inside = inside && rgb[i] >= key_min[i] && rgb[i] <= key_max[i];
        const auto c = static_cast<std::size_t>(channel);
        return mix(inside ? key_inside[c] : key_outside[c], p, below);
    }
};

// A channel's picture placed in the active area.
struct Window {
    ChannelPicture picture;
    int x = 0, y = 0; // first pixel in active-area coordinates

    // Null where the picture does not cover the spot, as everywhere for an empty picture.
    const Pixel* at(int ax, int ay) const {
        const int px = ax - x;
        const int py = ay - y;
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
            return nullptr;
        return &picture.at(px, py);
    }
};

Window window(ChipModel& chip, int channel, GammaSelects selects, const Active& a) {
    Window w;
    const ColourStage colour(chip.registers(), chip.chroma_table(channel), channel,
                             chip.gamma_tables(), selects);
    w.picture = channel_picture(chip.registers(), chip.ddr(), channel, colour);
    w.x = w.picture.raster_x - a.x0;
    w.y = w.picture.raster_y - a.y0;
    return w;
}

void draw_plane(const ChipModel& chip, int plane, const Active& a, Image& image) {
    const OsdPlane o = chip.osd().plane(plane);
    if (!o.shown || o.width <= 0 || o.height <= 0)
        return;
    const int width = std::min(o.width, kMaxPictureSize);
    const int height = std::min(o.height, kMaxPictureSize);
    for (int py = 0; py < height; ++py) {
        const int y = o.raster_y + py - a.y0;
        if (y < 0 || y >= image.height)
            continue;
        // One byte per pixel. Rows outside the image were skipped above, so they cost no memory
        // read.
        const std::vector<std::uint8_t> line = chip.ddr().read(
            (o.start + static_cast<std::uint32_t>(py) * o.pitch) & DdrMemory::kAddressMask,
            static_cast<std::size_t>(width));
        for (int px = 0; px < width; ++px) {
            const int x = o.raster_x + px - a.x0;
            const std::uint8_t index = line[static_cast<std::size_t>(px)];
            if (x < 0 || x >= image.width ||
                std::find(o.transparent.begin(), o.transparent.end(), index) != o.transparent.end())
                continue;
            image.set(x, y, chip.osd().palette(plane, index));
        }
    }
}

} // namespace

Pixel Image::at(int x, int y) const {
    // Bytes lie red first while Pixel starts with blue, hence the reversed indexes. x and y must
    // lie within the image.
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x));
    return {rgb[i + 2], rgb[i + 1], rgb[i]};
}

void Image::set(int x, int y, const Pixel& p) {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x));
    rgb[i] = p.red;
    rgb[i + 1] = p.green;
    rgb[i + 2] = p.blue;
}

bool OutputComposer::running(int output) const {
    const RegisterFile& r = chip_.registers();
    if (output == 1 && r.get(channel_bank(kTimingBank, 1), kStartUp) != kRunning)
        return false;
    return active_area(r, output == 1 ? 1 : 0).width > 0;
}

Image OutputComposer::compose(int output) {
    Image image;
    if (!running(output))
        return image;
    const RegisterFile& r = chip_.registers();
    const Active a = active_area(r, output);
    image.width = a.width;
    image.height = a.height;
    image.rgb.assign(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 3, 0);
    chip_.update_frame_buffers();

    if (output == 1) {
        // Channel 1 alone, on its own raster.
        const Window w = window(chip_, 1, {.block = 1, .pair = 0}, a);
        const Pixel background = background_colour(r, 1);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const Pixel* p = w.at(x, y);
                image.set(x, y, p ? *p : background);
            }
        draw_plane(chip_, 1, a, image);
        return image;
    }

    const Mixer mixer(r);
    const Pixel background = background_colour(r, 0);
    const Window w0 = window(chip_, 0, {.block = 0, .pair = 0}, a);
    // Channel 1 shares output 1 while its timing copy runs with output 1's.
    std::optional<Window> w1;
    if (r.word(channel_bank(kTimingBank, 1), kHTotal, 2) != 0 && !running(1))
        w1 = window(chip_, 1, {.block = 0, .pair = 1}, a);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Pixel* p0 = w0.at(x, y);
            const Pixel* p1 = w1 ? w1->at(x, y) : nullptr;
            Pixel out;
            if (p0 && p1) {
                const Pixel e0 = mixer.keyed(0, *p0, background);
                const Pixel e1 = mixer.keyed(1, *p1, e0);
                out = sum(scaled(mixer.overlap[0], e0), scaled(mixer.overlap[1], e1));
            } else if (p0) {
                out = mix(mixer.alone[0], mixer.keyed(0, *p0, background), background);
            } else if (p1) {
                out = mix(mixer.alone[1], mixer.keyed(1, *p1, background), background);
            } else {
                out = scaled(mixer.outside, background);
            }
            image.set(x, y, out);
        }
    draw_plane(chip_, 0, a, image);
    if (!running(1))
        draw_plane(chip_, 1, a, image);
    return image;
}

} // namespace c812::sim
