// The six-axis colour adjustment of a channel: for each hue axis a
// saturation gain, a hue shift and a value factor, plus the radial profile
// of the value factors, sent as one block-write frame (group 0xF0). The
// board keeps no copy of what it was sent (it only computes the channel's
// chroma table), so the host keeps the last set it sent.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace c812::host {

// The axes in the frame's order, by their colours.
inline constexpr std::array<std::string_view, 6> kSixAxisNames = {"red",  "yellow", "green",
                                                                  "cyan", "blue",   "magenta"};
inline constexpr int kSixAxisRings = 8;

struct SixAxisAxis {
    int gain = 100;  // saturation gain in %, 0..500
    int hue = 0;     // hue shift in degrees, -180..180
    int value = 100; // value factor in %, 0..255
    bool operator==(const SixAxisAxis&) const = default;
};

// One channel's set; the default is neutral: the chroma table maps every
// colour to itself.
struct SixAxisSet {
    std::array<SixAxisAxis, 6> axes{};
    bool raised_cosine = false; // interpolation between axes; linear otherwise
    // Radial weight in % of the value factors at distance 100 j from the
    // centre of the chroma plane (which spans ±512), 0..255.
    std::array<int, kSixAxisRings> rings{100, 100, 100, 100, 100, 100, 100, 100};
    bool rings_off = false; // weight 100 % everywhere
    bool operator==(const SixAxisSet&) const = default;
};

struct SixAxisRange {
    int min, max;
};
inline constexpr SixAxisRange kSixAxisGain{0, 500}, kSixAxisHue{-180, 180}, kSixAxisValue{0, 255},
    kSixAxisRing{0, 255};

// The block-write line for channel 0 or 1, without a line end.
std::string six_axis_frame(const SixAxisSet& set, int channel);

// The set as JSON: {"interpolation": "linear"|"cosine", "rings-off": bool,
// "rings": [8 numbers], "red": {"gain": G, "hue": H, "value": V}, ...}.
nlohmann::ordered_json six_axis_json(const SixAxisSet& set);
// Reads what six_axis_json writes; fields the document lacks keep the
// values of `base`. Nothing, with the reason in error, for an unknown
// field, a value of the wrong kind or one outside its range.
std::optional<SixAxisSet> parse_six_axis(const nlohmann::json& document, const SixAxisSet& base,
                                         std::string& error);

} // namespace c812::host
