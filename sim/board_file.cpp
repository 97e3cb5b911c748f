#include "sim/board_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace c812::sim {
namespace {

// The message for a bad rate spells this limit out as text, so change both together.
constexpr double kMaxRateHz = 1000.0;
// In microseconds this is 1e15, which an int64 holds and a double still represents exactly.
constexpr double kMaxEventSeconds = 1e9;
constexpr int kMaxTotal = 0xFFFF;
constexpr int kI2cBuses = 2;

// Counting '\r' as blank lets files with CRLF line ends parse like any other. The result points
// into the caller's text.
std::string_view trim(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\n";
    std::size_t first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

// Takes the next blank-separated word off the front of s.
std::string_view next_word(std::string_view& s) {
    s = trim(s);
    // With no blank left, find_first_of gives npos and min turns it into the full length. At the
    // end of the text the word is empty, which callers use as their stop sign.
    std::size_t end = std::min(s.find_first_of(" \t"), s.size());
    std::string_view word = s.substr(0, end);
    s = s.substr(end);
    return word;
}

// The base applies to whole numbers only; the floating-point overload of from_chars takes none.
template <typename T> std::optional<T> parse_number(std::string_view s, int base = 10) {
    T value{};
    const char* end = s.data() + s.size();
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(s.data(), end, value);
    else
        r = std::from_chars(s.data(), end, value, base);
    // The number must fill the whole text: "12x" stops before the end and is refused, as are a
    // leading '+' or blank, which from_chars does not skip.
    if (s.empty() || r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return value;
}

// Whole-number fields of the key=value timing form and their ranges. The
// ranges keep every sum of fields inside an int.
struct IntField {
    std::string_view key;
    int VideoTiming::*member;
    bool required;
    int min, max;
};

// Adding a row is enough to have a field parsed, range-checked and, if required, demanded. The
// starts may be 0, while sizes and sync widths begin at 1.
constexpr IntField kIntFields[] = {
    {"htotal", &VideoTiming::htotal, true, 1, kMaxTotal},
    {"vtotal", &VideoTiming::vtotal, true, 1, kMaxTotal},
    {"width", &VideoTiming::width, true, 1, kMaxTotal},
    {"height", &VideoTiming::height, true, 1, kMaxTotal},
    {"hstart", &VideoTiming::hstart, true, 0, kMaxTotal},
    {"vstart", &VideoTiming::vstart, true, 0, kMaxTotal},
    {"hsync", &VideoTiming::hsync_width, false, 1, kMaxTotal},
    {"vsync", &VideoTiming::vsync_width, false, 1, kMaxTotal},
};

// Three outcomes: true, false, or nullopt for a word that is neither, so callers must test the
// optional before its value.
std::optional<bool> parse_choice(std::string_view s, std::string_view yes, std::string_view no) {
    if (s == yes)
        return true;
    if (s == no)
        return false;
    return std::nullopt;
}

std::string field_error(std::string_view key, std::string_view what) {
    return "field '" + std::string(key) + "' " + std::string(what);
}

// The fields each in range; what they must satisfy together.
std::string inconsistency(const VideoTiming& t) {
    // A sum equal to htotal is accepted: hstart 280 with width 1920 just fits an htotal of 2200.
    if (t.hstart + t.width > t.htotal)
        return "fields 'hstart' + 'width' exceed 'htotal'";
    if (t.height > t.vtotal)
        return "field 'height' exceeds 'vtotal'";
    if (t.vstart >= t.vtotal)
        return "field 'vstart' must be below 'vtotal'";
    if (t.hsync_width >= t.htotal)
        return "field 'hsync' must be below 'htotal'";
    if (t.vsync_width >= t.vtotal)
        return "field 'vsync' must be below 'vtotal'";
    return {};
}

// The key=value timing form; empty on success, else what is wrong.
std::string parse_timing_fields(std::string_view text, VideoTiming& t) {
    // Starts from defaults so that nothing from the caller's earlier timing survives. On an error
    // t may be left half filled.
    t = VideoTiming{};
    // Runs parallel to kIntFields: the flag at index i belongs to row i.
    bool seen_int[std::size(kIntFields)] = {};
    bool seen_rate = false;
    std::optional<bool> interlaced, hpol, vpol;
    struct Choice {
        std::string_view key, yes, no;
        // A reference, so storing through the const table below sets the locals interlaced, hpol
        // and vpol.
        std::optional<bool>& value;
    };
    const Choice choices[] = {
        {"scan", "i", "p", interlaced}, {"hpol", "+", "-", hpol}, {"vpol", "+", "-", vpol}};
    // Blanks separate the items, so none may stand around '=': "htotal = 2200" yields the item
    // "htotal" and fails. If a field is repeated, the last value counts.
    for (std::string_view item = next_word(text); !item.empty(); item = next_word(text)) {
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            return std::string("'").append(item).append("' is no field=value");
        std::string_view key = item.substr(0, eq);
        std::string_view value = item.substr(eq + 1);
        auto field = std::find_if(std::begin(kIntFields), std::end(kIntFields),
                                  [key](const IntField& f) { return f.key == key; });
        auto choice = std::find_if(std::begin(choices), std::end(choices),
                                   [key](const Choice& c) { return c.key == key; });
        if (field != std::end(kIntFields)) {
            auto n = parse_number<int>(value);
            if (!n || *n < field->min || *n > field->max)
                return field_error(key, "must be a whole number from " +
                                            std::to_string(field->min) + " to " +
                                            std::to_string(field->max));
            t.*(field->member) = *n;
            seen_int[field - std::begin(kIntFields)] = true;
        } else if (key == "rate") {
            auto r = parse_number<double>(value);
            // from_chars also reads "inf" and "nan". A NaN would slip through both comparisons, so
            // isfinite has to refuse it.
            if (!r || !std::isfinite(*r) || *r <= 0.0 || *r > kMaxRateHz)
                return field_error(key, "must be above 0 and at most 1000 (Hz)");
            t.rate = *r;
            seen_rate = true;
        } else if (choice != std::end(choices)) {
            choice->value = parse_choice(value, choice->yes, choice->no);
            if (!choice->value)
                return field_error(key, "must be " + std::string(choice->yes) + " or " +
                                            std::string(choice->no));
        } else {
            return "unknown field '" + std::string(key) + "'";
        }
    }
    // Looks the flag up by key, so rows of kIntFields can be reordered without touching the
    // callers.
    auto seen = [&seen_int](std::string_view key) {
        for (std::size_t i = 0; i < std::size(kIntFields); ++i)
            if (kIntFields[i].key == key)
                return seen_int[i];
        return false;
    };
    // Stops at the first gap, so several missing fields are reported one run at a time, in table
    // order.
    for (const IntField& f : kIntFields)
        if (f.required && !seen(f.key))
            return field_error(f.key, "missing");
    if (!seen_rate)
        return field_error("rate", "missing");
    for (const Choice& c : choices)
        if (!c.value)
            return field_error(c.key, "missing");
    // The loop above has returned if any of the three is still unset, so they can be dereferenced
    // here.
    t.interlaced = *interlaced;
    t.hsync_positive = *hpol;
    t.vsync_positive = *vpol;
    // Without sync widths: a share of the blanking before the active area.
    if (!seen("hsync"))
        t.hsync_width = std::max(1, t.hstart / 4);
    // For example, vstart 41 gives 41 / 5 = 8 lines. A vstart below 5 would give 0, which max
    // lifts to 1, the least the table allows.
    if (!seen("vsync"))
        t.vsync_width = std::max(1, t.vstart / 5);
    // Must come last so that derived sync widths are checked too: with htotal 1 and no hsync
    // given, the derived width 1 is refused.
    return inconsistency(t);
}

// A built-in name, "none", or the key=value form; empty on success, else
// what is wrong.
std::string parse_signal(std::string_view value, Signal& signal) {
    if (value == "none") {
        signal = Signal{};
        return {};
    }
    // Any '=' selects the field form, so a built-in name containing one could never be reached.
    if (value.find('=') != std::string_view::npos) {
        // Parsing into a local keeps signal unchanged when the fields are wrong.
        VideoTiming t;
        std::string error = parse_timing_fields(value, t);
        if (error.empty())
            signal = Signal{t};
        return error;
    }
    if (auto t = builtin_timing(value)) {
        signal = Signal{*t};
        return {};
    }
    return "unknown timing '" + std::string(value) + "'";
}

// Each form yields a complete setting, so a later "present" also clears an earlier fail-after
// count.
std::optional<DeviceSetting> parse_device(std::string_view value) {
    if (value == "present")
        return DeviceSetting{true, 0};
    if (value == "absent")
        return DeviceSetting{false, 0};
    constexpr std::string_view kFailAfter = "fail-after=";
    if (value.starts_with(kFailAfter)) {
        auto n = parse_number<int>(value.substr(kFailAfter.size()));
        // A count of 1 fails from the very first request. 0 is refused because fail_after uses it
        // for "never".
        if (n && *n >= 1)
            return DeviceSetting{true, *n};
    }
    return std::nullopt;
}

// "input.N" -> N
std::optional<int> input_port(std::string_view key) {
    constexpr std::string_view kPrefix = "input.";
    if (!key.starts_with(kPrefix))
        return std::nullopt;
    auto port = parse_number<int>(key.substr(kPrefix.size()));
    // The port later indexes the inputs array, so the range is enforced here. Callers see a port
    // out of range as a key that is no input at all.
    if (!port || *port < 0 || *port >= kInputPorts)
        return std::nullopt;
    return port;
}

// "i2c.B.AA" -> (bus, hexadecimal address field)
std::optional<std::pair<int, int>> i2c_device(std::string_view key) {
    constexpr std::string_view kPrefix = "i2c.";
    if (!key.starts_with(kPrefix))
        return std::nullopt;
    key.remove_prefix(kPrefix.size());
    std::size_t dot = key.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    auto bus = parse_number<int>(key.substr(0, dot));
    std::string_view address_text = key.substr(dot + 1);
    // Two hexadecimal digits at most keep the address within 0xFF; "50" becomes 80. "-1" also has
    // two characters and parses, which is why the sign is tested below.
    auto address = address_text.size() <= 2 ? parse_number<int>(address_text, 16) : std::nullopt;
    if (!bus || *bus < 0 || *bus >= kI2cBuses || !address || *address < 0)
        return std::nullopt;
    return std::pair{*bus, *address};
}

class LineParser {
  public:
    explicit LineParser(BoardConfig& config) : config_(config) {}

    // Empty on success, else the reason.
    std::string parse(std::string_view line) {
        // The comment goes first, so '#' cannot be part of a value. Without one, find gives npos
        // and substr keeps the whole line.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            return {};
        std::optional<std::int64_t> at_us;
        // Words are taken from a copy, so line is still complete when the first word turns out not
        // to be "at".
        std::string_view rest = line;
        if (next_word(rest) == "at") {
            std::string_view time = next_word(rest);
            auto seconds = parse_number<double>(time);
            // Written as a negated range so that NaN, which fails every comparison, is refused as
            // well.
            if (!seconds || !(*seconds >= 0.0 && *seconds <= kMaxEventSeconds))
                return "bad time '" + std::string(time) + "'";
            // Rounds to the nearest microsecond: "at 1.5" becomes 1500000.
            at_us = std::llround(*seconds * 1e6);
            line = rest;
        }
        // Only the first '=' splits. In "input.0 = htotal=2200 ..." the key is input.0 and the
        // value keeps all its own '=' signs.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return "expected 'key = value'";
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (at_us)
            return event(*at_us, key, value);
        return setting(key, value);
    }

  private:
    static std::string unknown_key(std::string_view key) {
        return "unknown key '" + std::string(key) + "'";
    }
    static std::string bad_value(std::string_view key, std::string_view value) {
        return "bad value '" + std::string(value) + "' for " + std::string(key);
    }
    static std::string bad_timing(std::string_view key, const std::string& error) {
        return std::string(key) + ": " + error;
    }

    // Only input ports can change over time; any other key after "at" is reported as unknown.
    std::string event(std::int64_t at_us, std::string_view key, std::string_view value) {
        auto port = input_port(key);
        if (!port)
            return unknown_key(key);
        Signal signal;
        if (std::string error = parse_signal(value, signal); !error.empty())
            return bad_timing(key, error);
        TimelineEvent e{at_us, *port, signal};
        // Finds the first event strictly later than the new one, so equal times keep file order: a
        // second event at 10 among 5, 10, 20 goes in just before 20. Events already in the config
        // passed in take part in the same order.
        auto later = std::upper_bound(
            config_.events.begin(), config_.events.end(), at_us,
            [](std::int64_t t, const TimelineEvent& other) { return t < other.at_us; });
        config_.events.insert(later, e);
        return {};
    }

    std::string setting(std::string_view key, std::string_view value) {
        if (auto port = input_port(key)) {
            Signal signal;
            if (std::string error = parse_signal(value, signal); !error.empty())
                return bad_timing(key, error);
            config_.inputs[static_cast<std::size_t>(*port)] = signal;
        } else if (key == "request_us") {
            auto us = parse_number<int>(value);
            if (!us || *us < 0 || *us > kMaxRequestUs)
                return bad_value(key, value);
            config_.request_us = *us;
        } else if (key == "genlock_circuit") {
            auto fitted = parse_choice(value, "yes", "no");
            if (!fitted)
                return bad_value(key, value);
            config_.genlock_circuit = *fitted;
        } else if (DeviceSetting* device = device_setting(key)) {
            auto parsed = parse_device(value);
            if (!parsed)
                return bad_value(key, value);
            *device = *parsed;
        } else if (auto address = i2c_device(key)) {
            auto present = parse_choice(value, "present", "absent");
            if (!present)
                return bad_value(key, value);
            config_.i2c_present[*address] = *present;
        } else {
            return unknown_key(key);
        }
        return {};
    }

    // Points into config_ so that the caller can assign in place; null means the key names no
    // device setting.
    DeviceSetting* device_setting(std::string_view key) {
        if (key == "device.chip")
            return &config_.chip;
        if (key == "device.gpio")
            return &config_.gpio;
        if (key == "device.i2c")
            return &config_.i2c;
        return nullptr;
    }

    // Not owned; the config must outlive the parser.
    BoardConfig& config_;
};

} // namespace

BoardConfig default_board_config() {
    BoardConfig config;
    config.inputs[0] = builtin_timing("1920x1080p60");
    config.inputs[1] = builtin_timing("1280x720p60");
    return config;
}

bool parse_board_file(std::istream& in, BoardConfig& config, std::string& error) {
    BoardConfig result = config;
    LineParser parser(result);
    std::string line;
    // Blank and comment lines count too, so the number in the message matches the line in an
    // editor.
    for (int number = 1; std::getline(in, line); ++number) {
        std::string reason = parser.parse(line);
        if (!reason.empty()) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    config = std::move(result);
    return true;
}

} // namespace c812::sim
