#include "six_axis.h"

#include "long_frames.h"

#include <cstdint>

namespace c812::host {
namespace {

constexpr std::size_t kFrameBytes = 47;
constexpr std::uint8_t kBlockWrite = 0xF0;

void put16(std::array<std::uint8_t, kFrameBytes>& b, std::size_t at, int value) {
    const auto word = static_cast<std::uint16_t>(value);
    b[at] = static_cast<std::uint8_t>(word & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

bool in(SixAxisRange r, long long v) {
    return v >= r.min && v <= r.max;
}

std::string range_text(SixAxisRange r) {
    return std::to_string(r.min) + ".." + std::to_string(r.max);
}

// An integer field within its range, else the reason.
bool take(const nlohmann::json& j, const std::string& what, SixAxisRange r, int& out,
          std::string& error) {
    if (!j.is_number_integer()) {
        error = what + ": " + j.dump() + " is not an integer (" + range_text(r) + ")";
        return false;
    }
    // Unsigned values past the signed range arrive as number_unsigned.
    if (j.is_number_unsigned() ? j.get<std::uint64_t>() > static_cast<std::uint64_t>(r.max)
                               : !in(r, j.get<std::int64_t>())) {
        error = what + ": " + j.dump() + " is out of range (" + range_text(r) + ")";
        return false;
    }
    out = j.get<int>();
    return true;
}

bool take_bool(const nlohmann::json& j, const std::string& what, bool& out, std::string& error) {
    if (!j.is_boolean()) {
        error = what + ": " + j.dump() + " is not true or false";
        return false;
    }
    out = j.get<bool>();
    return true;
}

} // namespace

std::string six_axis_frame(const SixAxisSet& set, int channel) {
    std::array<std::uint8_t, kFrameBytes> b{};
    b[2] = kBlockWrite;
    b[4] = static_cast<std::uint8_t>(channel);
    for (std::size_t k = 0; k < set.axes.size(); ++k) {
        put16(b, 7 + 2 * k, set.axes[k].gain);
        put16(b, 19 + 2 * k, set.axes[k].hue);
        b[31 + k] = static_cast<std::uint8_t>(set.axes[k].value);
    }
    b[37] = set.raised_cosine ? 1 : 0;
    for (std::size_t j = 0; j < set.rings.size(); ++j)
        b[38 + j] = static_cast<std::uint8_t>(set.rings[j]);
    b[46] = set.rings_off ? 1 : 0;
    return long_frame_line(b);
}

nlohmann::ordered_json six_axis_json(const SixAxisSet& set) {
    nlohmann::ordered_json j;
    for (std::size_t k = 0; k < set.axes.size(); ++k)
        j[std::string(kSixAxisNames[k])] = {
            {"gain", set.axes[k].gain}, {"hue", set.axes[k].hue}, {"value", set.axes[k].value}};
    j["interpolation"] = set.raised_cosine ? "cosine" : "linear";
    j["rings"] = set.rings;
    j["rings-off"] = set.rings_off;
    return j;
}

std::optional<SixAxisSet> parse_six_axis(const nlohmann::json& document, const SixAxisSet& base,
                                         std::string& error) {
    if (!document.is_object()) {
        error = "a six-axis set is a JSON object";
        return std::nullopt;
    }
    SixAxisSet set = base;
    for (const auto& [key, value] : document.items()) {
        std::size_t axis = 0;
        while (axis < kSixAxisNames.size() && kSixAxisNames[axis] != key)
            ++axis;
        if (axis < kSixAxisNames.size()) {
            if (!value.is_object()) {
                error = key + ": an axis is an object of gain, hue and value";
                return std::nullopt;
            }
            SixAxisAxis& a = set.axes[axis];
            for (const auto& [field, v] : value.items()) {
                const std::string what = key + "." + field;
                const bool ok = field == "gain"    ? take(v, what, kSixAxisGain, a.gain, error)
                                : field == "hue"   ? take(v, what, kSixAxisHue, a.hue, error)
                                : field == "value" ? take(v, what, kSixAxisValue, a.value, error)
                                                   : (error = what + ": unknown field", false);
                if (!ok)
                    return std::nullopt;
            }
        } else if (key == "interpolation") {
            if (value != "linear" && value != "cosine") {
                error = "interpolation: " + value.dump() + " is neither \"linear\" nor \"cosine\"";
                return std::nullopt;
            }
            set.raised_cosine = value == "cosine";
        } else if (key == "rings") {
            if (!value.is_array() || value.size() != set.rings.size()) {
                error = "rings: a list of " + std::to_string(set.rings.size()) + " weights in %";
                return std::nullopt;
            }
            for (std::size_t j = 0; j < set.rings.size(); ++j) {
                if (!take(value[j], "rings[" + std::to_string(j) + "]", kSixAxisRing, set.rings[j],
                          error))
                    return std::nullopt;
            }
        } else if (key == "rings-off") {
            if (!take_bool(value, key, set.rings_off, error))
                return std::nullopt;
        } else {
            error = key + ": unknown field of a six-axis set";
            return std::nullopt;
        }
    }
    return set;
}

} // namespace c812::host
