#include "sim/colour_stage.h"

#include <algorithm>

namespace c812::sim {
namespace {

// Front end (bank 0x07 of the channel).
constexpr int kFrontBank = 0x07;
constexpr int kFormat = 0x08;
constexpr std::uint8_t kFormat422 = 1;
constexpr int kFormatControl = 0x21;
constexpr std::uint8_t kConvert = 0x80;
constexpr std::uint8_t kCbOnEven = 0x01;
constexpr int kGainU = 0x22, kGainY = 0x24, kGainV = 0x26;
constexpr std::uint32_t kGainMask = 0x7FF;

// Colour block (bank 0x05 of the channel).
constexpr int kColourBank = 0x05;
constexpr int kContrast[3] = {0x1C, 0x1E, 0x20};
constexpr int kBrightness[3] = {0x22, 0x24, 0x26};
constexpr int kTableControl = 0x4B;
constexpr std::uint8_t kTableInUse = 0x01;
constexpr std::uint8_t kChromaOnly = 0x02;
// Matrix registers by row (red, green, blue) and column (Y, Cb, Cr).
constexpr int kMatrix[3][3] = {{0x64, 0x60, 0x58}, {0x68, 0x5E, 0x5C}, {0x66, 0x5A, 0x62}};

// Output block: the curve selects of gamma tables 1 and 2, per pair.
constexpr int kGammaBank[2] = {0x03, 0x0E};
constexpr int kGammaSelect[2][2] = {{0x3D, 0x43}, {0x3E, 0x44}}; // [pair][table]
constexpr int kOutputBank = 0x01;
constexpr int kInvert = 0x20;
constexpr std::uint8_t kInvertBit = 0x80;

constexpr int kMax12 = 4095;
constexpr int kMax10 = 1023;
constexpr int kChromaZero = 512;
constexpr int kUnityGain = 9;  // 512 = 1.0
constexpr int kMatrixOne = 13; // 8192 = 1.0
constexpr int kValueOne = 10;  // 1024 = 1.0 in the table's value field

// The front end's converter: full-range BT.709, the standard of the matrix
// rows the program writes for an RGB input. Coefficients take an 8-bit level
// to a 12-bit luma and 10-bit chroma, in units of 1/65536.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
constexpr double kTo12 = 4095.0 / 255.0;
// scale x k in units of 1/65536, rounded.
constexpr int q16(double scale, double k) {
    const double v = scale * k * 65536.0;
    return static_cast<int>(v + (v < 0 ? -0.5 : 0.5));
}
constexpr int kToY[3] = {q16(kTo12, kKr), q16(kTo12, kKg), q16(kTo12, kKb)};
constexpr double kCb = kTo12 / 4 / (2 * (1 - kKb));
constexpr double kCr = kTo12 / 4 / (2 * (1 - kKr));
constexpr int kToCb[3] = {q16(kCb, -kKr), q16(kCb, -kKg), q16(kCb, 1 - kKb)};
constexpr int kToCr[3] = {q16(kCr, 1 - kKr), q16(kCr, -kKg), q16(kCr, -kKb)};

int round16(int v) {
    return (v + (1 << 15)) >> 16;
}

// Rounds a product of `shift` fractional bits, halves up.
int rounded(std::int64_t v, int shift) {
    return static_cast<int>((v + (std::int64_t{1} << (shift - 1))) >> shift);
}

struct Levels {
    std::array<std::uint16_t, 256> to12{};
    std::array<std::uint8_t, kMax12 + 1> to8{};
    Levels() {
        for (int v = 0; v < 256; ++v)
            to12[static_cast<std::size_t>(v)] =
                static_cast<std::uint16_t>((v * kMax12 + 127) / 255);
        for (int v = 0; v <= kMax12; ++v)
            to8[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v * 255 + 2047) / kMax12);
    }
};
const Levels kLevels;

int signed_bits(std::uint32_t v, int bits) {
    const std::uint32_t sign = 1u << (bits - 1);
    v &= (sign << 1) - 1;
    return static_cast<int>(v ^ sign) - static_cast<int>(sign);
}

} // namespace

ColourStage::ColourStage(const RegisterFile& r, const ChromaTable::Table& chroma, int channel) {
    const int front = channel_bank(kFrontBank, channel);
    const int colour = channel_bank(kColourBank, channel);
    multiplexed_ = r.get(front, kFormat) == kFormat422;
    convert_ = (r.get(front, kFormatControl) & kConvert) != 0;
    cb_on_even_ = (r.get(front, kFormatControl) & kCbOnEven) != 0;
    gain_ = {static_cast<int>(r.word(front, kGainY, 2) & kGainMask),
             static_cast<int>(r.word(front, kGainU, 2) & kGainMask),
             static_cast<int>(r.word(front, kGainV, 2) & kGainMask)};
    const std::uint8_t table = r.get(colour, kTableControl);
    if ((table & kTableInUse) != 0) {
        chroma_ = &chroma;
        value_ = (table & kChromaOnly) == 0;
    }
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            matrix_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] =
                signed_bits(r.word(colour, kMatrix[row][col], 2), 16);
        contrast_[static_cast<std::size_t>(row)] =
            static_cast<int>(r.word(colour, kContrast[row], 2) & kGainMask);
        brightness_[static_cast<std::size_t>(row)] =
            signed_bits(r.word(colour, kBrightness[row], 2), 12);
    }
}

ColourStage::ColourStage(const RegisterFile& r, const ChromaTable::Table& chroma, int channel,
                         const GammaTables& gamma, GammaSelects selects)
    : ColourStage(r, chroma, channel) {
    whole_ = true;
    invert_ = (r.get(channel_bank(kOutputBank, channel), kInvert) & kInvertBit) != 0;
    const int block = selects.block & 1;
    for (int t = 0; t < GammaTables::kTables; ++t) {
        const int curve =
            GammaTables::curve_of(r.get(kGammaBank[block], kGammaSelect[selects.pair & 1][t]));
        if (curve < 0 || !gamma.in_use(r, block, t))
            continue;
        if (gamma_.empty()) {
            gamma_.resize(kMax12 + 1);
            for (int v = 0; v <= kMax12; ++v)
                gamma_[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(v);
        }
        // Both tables in use pass the levels through table 1, then table 2.
        for (std::uint16_t& v : gamma_)
            v = static_cast<std::uint16_t>(gamma.level(block, t, curve, v));
    }
}

ColourStage::Ycc ColourStage::front_end(const Pixel& p) const {
    if (!convert_)
        return {kLevels.to12[p.green], p.blue * 4, p.red * 4};
    const int rgb[3] = {p.red, p.green, p.blue};
    int y = 0, cb = 0, cr = 0;
    for (int i = 0; i < 3; ++i) {
        y += kToY[i] * rgb[i];
        cb += kToCb[i] * rgb[i];
        cr += kToCr[i] * rgb[i];
    }
    return {std::clamp(round16(y), 0, kMax12), std::clamp(kChromaZero + round16(cb), 0, kMax10),
            std::clamp(kChromaZero + round16(cr), 0, kMax10)};
}

ColourStage::Ycc ColourStage::gains(Ycc c) const {
    auto chroma = [](int v, int gain) {
        return std::clamp(kChromaZero + rounded(std::int64_t{v - kChromaZero} * gain, kUnityGain),
                          0, kMax10);
    };
    return {std::clamp(rounded(std::int64_t{c.y} * gain_[0], kUnityGain), 0, kMax12),
            chroma(c.cb, gain_[1]), chroma(c.cr, gain_[2])};
}

// Bilinear between the four entries around the point; past the last grid
// point (1008) the last cell is carried on.
ColourStage::Ycc ColourStage::lookup(Ycc c) const {
    if (chroma_ == nullptr)
        return c;
    constexpr int kGrid = 16;
    constexpr int kColumns = 64;
    const int col = std::min(c.cb / kGrid, kColumns - 2);
    const int row = std::min(c.cr / kGrid, kColumns - 2);
    const int fu = c.cb - kGrid * col;
    const int fv = c.cr - kGrid * row;
    const int weight[4] = {(kGrid - fu) * (kGrid - fv), fu * (kGrid - fv), (kGrid - fu) * fv,
                           fu * fv};
    const std::size_t at = static_cast<std::size_t>(row * kColumns + col);
    const std::uint32_t e[4] = {(*chroma_)[at], (*chroma_)[at + 1], (*chroma_)[at + kColumns],
                                (*chroma_)[at + kColumns + 1]};
    int x = 0, y = 0, g = 0;
    for (int i = 0; i < 4; ++i) {
        x += weight[i] * static_cast<int>(e[i] & 0x3FF);
        y += weight[i] * static_cast<int>((e[i] >> 10) & 0x3FF);
        g += weight[i] * static_cast<int>((e[i] >> 20) & 0x7FF);
    }
    constexpr int kWeightBits = 8; // 16 x 16
    Ycc out{c.y, std::clamp(rounded(x, kWeightBits), 0, kMax10),
            std::clamp(rounded(y, kWeightBits), 0, kMax10)};
    if (!value_)
        return out;
    // The value factor scales the colour as a whole: luma and chroma.
    constexpr int kBits = kWeightBits + kValueOne;
    auto chroma = [&](int v) {
        return std::clamp(kChromaZero + rounded(std::int64_t{v - kChromaZero} * g, kBits), 0,
                          kMax10);
    };
    return {std::clamp(rounded(std::int64_t{c.y} * g, kBits), 0, kMax12), chroma(out.cb),
            chroma(out.cr)};
}

std::array<int, 3> ColourStage::matrix(Ycc c) const {
    std::array<int, 3> rgb{};
    for (std::size_t row = 0; row < 3; ++row) {
        const auto& m = matrix_[row];
        // Chroma counts 4 times: 10-bit chroma against 12-bit levels.
        const std::int64_t sum =
            std::int64_t{m[0]} * c.y + 4 * (std::int64_t{m[1]} * (c.cb - kChromaZero) +
                                            std::int64_t{m[2]} * (c.cr - kChromaZero));
        rgb[row] = std::clamp(rounded(sum, kMatrixOne), 0, kMax12);
    }
    return rgb;
}

std::array<int, 3> ColourStage::levels(std::array<int, 3> rgb) const {
    for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = std::clamp(
            rounded(std::int64_t{rgb[i]} * contrast_[i], kUnityGain) + brightness_[i], 0, kMax12);
    return rgb;
}

Pixel ColourStage::finish(std::array<int, 3> rgb) const {
    if (whole_)
        for (int& v : rgb) {
            if (!gamma_.empty())
                v = gamma_[static_cast<std::size_t>(v)];
            if (invert_)
                v = kMax12 - v;
        }
    return {kLevels.to8[static_cast<std::size_t>(rgb[2])],
            kLevels.to8[static_cast<std::size_t>(rgb[1])],
            kLevels.to8[static_cast<std::size_t>(rgb[0])]};
}

Pixel ColourStage::processed(const Pixel& p) const {
    constexpr int kCacheBits = 16;
    if (cache_.empty())
        cache_.assign(std::size_t{1} << kCacheBits, 0);
    const std::uint32_t rgb = std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue;
    std::uint64_t& slot = cache_[(rgb * 0x9E3779B1u) >> (32 - kCacheBits)];
    if (slot >> 24 == rgb + 1) {
        const auto out = static_cast<std::uint32_t>(slot);
        return {static_cast<std::uint8_t>(out), static_cast<std::uint8_t>(out >> 8),
                static_cast<std::uint8_t>(out >> 16)};
    }
    const Pixel out = finish(levels(matrix(lookup(gains(front_end(p))))));
    slot = std::uint64_t{rgb + 1} << 24 | std::uint32_t{out.red} << 16 |
           std::uint32_t{out.green} << 8 | out.blue;
    return out;
}

void ColourStage::line(std::span<const Pixel> in, std::span<Pixel> out) const {
    for (std::size_t i = 0; i < in.size() && i < out.size(); ++i) {
        Pixel arriving = in[i];
        if (multiplexed_) {
            // A pair of pixels carries Cb and Cr on blue, one each; the
            // luma on green.
            const std::size_t pair = i & ~std::size_t{1};
            const std::uint8_t first = in[pair].blue;
            const std::uint8_t second = pair + 1 < in.size() ? in[pair + 1].blue : first;
            arriving = {cb_on_even_ ? first : second, in[i].green, cb_on_even_ ? second : first};
        }
        out[i] = processed(arriving);
    }
}

} // namespace c812::sim
