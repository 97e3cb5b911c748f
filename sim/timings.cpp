/*
 * Turns names such as "1280x720p50" into full video timings and back, and works out the counts an
 * input counter would report for a timing. A name is parsed into numbers and spelled again in one
 * canonical form, which is compared with the names in a fixed table; timing_of() converts the
 * matching row and derives its rate from the pixel clock. timing_name() goes the other way,
 * comparing whole timings and spelling a name from the numbers when no row matches.
 * counted_line_period() inverts the rate formula given in the header.
 */
#include "sim/timings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace c812::sim {
namespace {

constexpr bool kP = false;
constexpr bool kI = true;
constexpr bool kPos = true;
constexpr bool kNeg = false;

// A standard format as published: totals, active area, starts counted from
// the start of sync (per field when interlaced), sync widths and the pixel
// clock, from which the rate follows.
struct Format {
    // Must be in the exact form spell() writes, as builtin_timing() compares strings: a row named
    // "1280x720p50.0" would never be found.
    const char* name;
    int htotal, vtotal, width, height, hstart, vstart, hsync, vsync;
    double pixel_clock_hz;
    bool interlaced, hsync_positive, vsync_positive;
};

// timing_name() takes the first row equal to a timing, so of two rows differing in name alone it
// would never return the later name.
constexpr Format kFormats[] = {
    // SD (CTA-861)
    {"720x480i60", 858, 525, 720, 480, 119, 18, 62, 3, 13.5135e6, kI, kNeg, kNeg},
    {"720x480i59.94", 858, 525, 720, 480, 119, 18, 62, 3, 13.5e6, kI, kNeg, kNeg},
    {"720x480p120", 858, 525, 720, 480, 122, 36, 62, 6, 54.054e6, kP, kNeg, kNeg},
    {"720x480p60", 858, 525, 720, 480, 122, 36, 62, 6, 27.027e6, kP, kNeg, kNeg},
    {"720x480p59.94", 858, 525, 720, 480, 122, 36, 62, 6, 27e6, kP, kNeg, kNeg},
    {"1440x480i60", 1716, 525, 1440, 480, 238, 18, 124, 3, 27.027e6, kI, kNeg, kNeg},
    {"1440x480i59.94", 1716, 525, 1440, 480, 238, 18, 124, 3, 27e6, kI, kNeg, kNeg},
    {"1440x480p60", 1716, 525, 1440, 480, 244, 36, 124, 6, 54.054e6, kP, kNeg, kNeg},
    {"1440x480p59.94", 1716, 525, 1440, 480, 244, 36, 124, 6, 54e6, kP, kNeg, kNeg},
    {"720x576i50", 864, 625, 720, 576, 132, 22, 63, 3, 13.5e6, kI, kNeg, kNeg},
    {"720x576p100", 864, 625, 720, 576, 132, 44, 64, 5, 54e6, kP, kNeg, kNeg},
    {"720x576p50", 864, 625, 720, 576, 132, 44, 64, 5, 27e6, kP, kNeg, kNeg},
    {"1440x576i50", 1728, 625, 1440, 576, 264, 22, 126, 3, 27e6, kI, kNeg, kNeg},
    {"1440x576p50", 1728, 625, 1440, 576, 264, 44, 128, 5, 54e6, kP, kNeg, kNeg},
    // HD (CTA-861)
    {"1280x720p120", 1650, 750, 1280, 720, 260, 25, 40, 5, 148.5e6, kP, kPos, kPos},
    {"1280x720p100", 1980, 750, 1280, 720, 260, 25, 40, 5, 148.5e6, kP, kPos, kPos},
    {"1280x720p60", 1650, 750, 1280, 720, 260, 25, 40, 5, 74.25e6, kP, kPos, kPos},
    {"1280x720p59.94", 1650, 750, 1280, 720, 260, 25, 40, 5, 74.25e6 / 1.001, kP, kPos, kPos},
    {"1280x720p50", 1980, 750, 1280, 720, 260, 25, 40, 5, 74.25e6, kP, kPos, kPos},
    {"1280x720p48", 2500, 750, 1280, 720, 260, 25, 40, 5, 90e6, kP, kPos, kPos},
    {"1280x720p30", 3300, 750, 1280, 720, 260, 25, 40, 5, 74.25e6, kP, kPos, kPos},
    {"1280x720p29.97", 3300, 750, 1280, 720, 260, 25, 40, 5, 74.25e6 / 1.001, kP, kPos, kPos},
    {"1280x720p25", 3960, 750, 1280, 720, 260, 25, 40, 5, 74.25e6, kP, kPos, kPos},
    {"1280x720p24", 3300, 750, 1280, 720, 260, 25, 40, 5, 59.4e6, kP, kPos, kPos},
    {"1280x720p23.98", 3300, 750, 1280, 720, 260, 25, 40, 5, 59.4e6 / 1.001, kP, kPos, kPos},
    {"1920x1080i120", 2200, 1125, 1920, 1080, 192, 20, 44, 5, 148.5e6, kI, kPos, kPos},
    {"1920x1080i100", 2640, 1125, 1920, 1080, 192, 20, 44, 5, 148.5e6, kI, kPos, kPos},
    {"1920x1080i60", 2200, 1125, 1920, 1080, 192, 20, 44, 5, 74.25e6, kI, kPos, kPos},
    {"1920x1080i59.94", 2200, 1125, 1920, 1080, 192, 20, 44, 5, 74.25e6 / 1.001, kI, kPos, kPos},
    {"1920x1080i50", 2640, 1125, 1920, 1080, 192, 20, 44, 5, 74.25e6, kI, kPos, kPos},
    {"1920x1080p60", 2200, 1125, 1920, 1080, 192, 41, 44, 5, 148.5e6, kP, kPos, kPos},
    {"1920x1080p59.94", 2200, 1125, 1920, 1080, 192, 41, 44, 5, 148.5e6 / 1.001, kP, kPos, kPos},
    {"1920x1080p50", 2640, 1125, 1920, 1080, 192, 41, 44, 5, 148.5e6, kP, kPos, kPos},
    {"1920x1080p48", 2750, 1125, 1920, 1080, 192, 41, 44, 5, 148.5e6, kP, kPos, kPos},
    {"1920x1080p30", 2200, 1125, 1920, 1080, 192, 41, 44, 5, 74.25e6, kP, kPos, kPos},
    {"1920x1080p29.97", 2200, 1125, 1920, 1080, 192, 41, 44, 5, 74.25e6 / 1.001, kP, kPos, kPos},
    {"1920x1080p25", 2640, 1125, 1920, 1080, 192, 41, 44, 5, 74.25e6, kP, kPos, kPos},
    {"1920x1080p24", 2750, 1125, 1920, 1080, 192, 41, 44, 5, 74.25e6, kP, kPos, kPos},
    {"1920x1080p23.98", 2750, 1125, 1920, 1080, 192, 41, 44, 5, 74.25e6 / 1.001, kP, kPos, kPos},
    // PC (VESA DMT; 1600x900p60 from the CVT formula)
    {"640x350p85", 832, 445, 640, 350, 160, 63, 64, 3, 31.5e6, kP, kPos, kNeg},
    {"640x480p59.94", 800, 525, 640, 480, 144, 35, 96, 2, 25.175e6, kP, kNeg, kNeg},
    {"640x480p60", 800, 525, 640, 480, 144, 35, 96, 2, 25.2e6, kP, kNeg, kNeg},
    {"640x480p72", 832, 520, 640, 480, 168, 31, 40, 3, 31.5e6, kP, kNeg, kNeg},
    {"640x480p75", 840, 500, 640, 480, 184, 19, 64, 3, 31.5e6, kP, kNeg, kNeg},
    {"640x480p85", 832, 509, 640, 480, 136, 28, 56, 3, 36e6, kP, kNeg, kNeg},
    {"720x400p85", 936, 446, 720, 400, 180, 45, 72, 3, 35.5e6, kP, kNeg, kPos},
    {"800x600p56", 1024, 625, 800, 600, 200, 24, 72, 2, 36e6, kP, kPos, kPos},
    {"800x600p60", 1056, 628, 800, 600, 216, 27, 128, 4, 40e6, kP, kPos, kPos},
    {"800x600p72", 1040, 666, 800, 600, 184, 29, 120, 6, 50e6, kP, kPos, kPos},
    {"800x600p75", 1056, 625, 800, 600, 240, 24, 80, 3, 49.5e6, kP, kPos, kPos},
    {"800x600p85", 1048, 631, 800, 600, 216, 30, 64, 3, 56.25e6, kP, kPos, kPos},
    {"848x480p60", 1088, 517, 848, 480, 224, 31, 112, 8, 33.75e6, kP, kPos, kPos},
    {"1024x768p60", 1344, 806, 1024, 768, 296, 35, 136, 6, 65e6, kP, kNeg, kNeg},
    {"1024x768p70", 1328, 806, 1024, 768, 280, 35, 136, 6, 75e6, kP, kNeg, kNeg},
    {"1024x768p75", 1312, 800, 1024, 768, 272, 31, 96, 3, 78.75e6, kP, kPos, kPos},
    {"1024x768p85", 1376, 808, 1024, 768, 304, 39, 96, 3, 94.5e6, kP, kPos, kPos},
    {"1152x864p75", 1600, 900, 1152, 864, 384, 35, 128, 3, 108e6, kP, kPos, kPos},
    {"1280x768p60", 1664, 798, 1280, 768, 320, 27, 128, 7, 79.5e6, kP, kNeg, kPos},
    {"1280x768p75", 1696, 805, 1280, 768, 336, 34, 128, 7, 102.25e6, kP, kNeg, kPos},
    {"1280x800p60", 1680, 831, 1280, 800, 328, 28, 128, 6, 83.5e6, kP, kNeg, kPos},
    {"1280x800p75", 1696, 838, 1280, 800, 336, 35, 128, 6, 106.5e6, kP, kNeg, kPos},
    {"1280x960p60", 1800, 1000, 1280, 960, 424, 39, 112, 3, 108e6, kP, kPos, kPos},
    {"1280x960p85", 1728, 1011, 1280, 960, 384, 50, 160, 3, 148.5e6, kP, kPos, kPos},
    {"1280x1024p60", 1688, 1066, 1280, 1024, 360, 41, 112, 3, 108e6, kP, kPos, kPos},
    {"1280x1024p75", 1688, 1066, 1280, 1024, 392, 41, 144, 3, 135e6, kP, kPos, kPos},
    {"1280x1024p85", 1728, 1072, 1280, 1024, 384, 47, 160, 3, 157.5e6, kP, kPos, kPos},
    {"1360x768p60", 1792, 795, 1360, 768, 368, 24, 112, 6, 85.5e6, kP, kPos, kPos},
    {"1366x768p60", 1792, 798, 1366, 768, 356, 27, 143, 3, 85.5e6, kP, kPos, kPos},
    {"1400x1050p60", 1864, 1089, 1400, 1050, 376, 36, 144, 4, 121.75e6, kP, kNeg, kPos},
    {"1400x1050p75", 1896, 1099, 1400, 1050, 392, 46, 144, 4, 156e6, kP, kNeg, kPos},
    {"1440x900p60", 1904, 934, 1440, 900, 384, 31, 152, 6, 106.5e6, kP, kNeg, kPos},
    {"1440x900p75", 1936, 942, 1440, 900, 400, 39, 152, 6, 136.75e6, kP, kNeg, kPos},
    {"1600x900p60", 2112, 934, 1600, 900, 416, 31, 160, 5, 118.25e6, kP, kNeg, kPos},
    {"1600x1200p60", 2160, 1250, 1600, 1200, 496, 49, 192, 3, 162e6, kP, kPos, kPos},
    {"1680x1050p60", 2240, 1089, 1680, 1050, 456, 36, 176, 6, 146.25e6, kP, kNeg, kPos},
    {"1920x1200p60", 2080, 1235, 1920, 1200, 112, 32, 32, 6, 154e6, kP, kPos, kNeg},
};

// Width of the chip's counters.
constexpr int kMaxCount = 0xFFFF;
// Far above any video rate; keeps a name's hundredths within an int.
constexpr int kMaxRateHz = 100000;

// A name as numbers: "720x480i59.94" is 720, 480, 'i' and 5994. Whole hundredths let different
// spellings of one rate end up as the same value.
struct NameParts {
    int width, height;
    char scan;
    int hundredths;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A run of decimal digits at the front of s, taken off it.
std::optional<int> take_whole(std::string_view& s) {
    // std::from_chars would accept a minus sign, so the first character must be a digit. On
    // failure, here or for a number too large for an int, s is left as it was.
    if (s.empty() || !is_digit(s.front()))
        return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return value;
}

// "60", "59.94", "50.00": a rate in whole hundredths of a hertz.
std::optional<int> parse_hundredths(std::string_view s) {
    auto whole = take_whole(s);
    if (!whole || *whole > kMaxRateHz)
        return std::nullopt;
    int hundredths = *whole * 100;
    if (s.empty())
        return hundredths;
    // A dot needs at least one digit after it: "60." is refused.
    if (s.front() != '.' || s.size() < 2)
        return std::nullopt;
    s.remove_prefix(1);
    // The first decimal counts ten hundredths and the second one; further digits must be zeros, so
    // "59.940" gives 5994 while "59.945" is refused rather than rounded.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!is_digit(s[i]))
            return std::nullopt;
        int digit = s[i] - '0';
        if (i == 0)
            hundredths += 10 * digit;
        else if (i == 1)
            hundredths += digit;
        else if (digit != 0)
            return std::nullopt;
    }
    return hundredths;
}

// Reads from left to right, each step taking its part off the front of s. The rate has to use up
// the rest, so trailing text fails. Sizes are not judged here; an odd one merely finds no row.
std::optional<NameParts> parse_name(std::string_view s) {
    auto width = take_whole(s);
    if (!width || s.empty() || s.front() != 'x')
        return std::nullopt;
    s.remove_prefix(1);
    auto height = take_whole(s);
    if (!height || s.empty() || (s.front() != 'p' && s.front() != 'i'))
        return std::nullopt;
    char scan = s.front();
    s.remove_prefix(1);
    auto hundredths = parse_hundredths(s);
    if (!hundredths)
        return std::nullopt;
    return NameParts{*width, *height, scan, *hundredths};
}

// The shortest spelling: "1920x1080p60", "720x480i59.94", "1280x720p59.9".
std::string spell(const NameParts& n) {
    std::string s = std::to_string(n.width) + 'x' + std::to_string(n.height) + n.scan +
                    std::to_string(n.hundredths / 100);
    // 5994 gives "59.94", 5990 "59.9" and 5905 "59.05": the tenths digit is written even when it
    // is zero, the hundredths digit only when it is not.
    int fraction = n.hundredths % 100;
    if (fraction != 0) {
        s += '.';
        s += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            s += static_cast<char>('0' + fraction % 10);
    }
    return s;
}

VideoTiming timing_of(const Format& f) {
    // For 720x480i60, 13.5135e6 / (858 * 525) gives 30 frames a second, doubled below to 60
    // because VideoTiming holds the field rate.
    double frame_rate = f.pixel_clock_hz / (static_cast<double>(f.htotal) * f.vtotal);
    return VideoTiming{.htotal = f.htotal,
                       .vtotal = f.vtotal,
                       .width = f.width,
                       .height = f.height,
                       .hstart = f.hstart,
                       .vstart = f.vstart,
                       .hsync_width = f.hsync,
                       .vsync_width = f.vsync,
                       .rate = f.interlaced ? 2.0 * frame_rate : frame_rate,
                       .interlaced = f.interlaced,
                       .hsync_positive = f.hsync_positive,
                       .vsync_positive = f.vsync_positive};
}

} // namespace

std::optional<VideoTiming> builtin_timing(std::string_view name) {
    auto parts = parse_name(name);
    if (!parts)
        return std::nullopt;
    // Spelling the parsed parts again drops leading zeros and surplus decimals, so one string
    // comparison per row is enough.
    std::string key = spell(*parts);
    auto f = std::find_if(std::begin(kFormats), std::end(kFormats),
                          [&key](const Format& format) { return key == format.name; });
    if (f == std::end(kFormats))
        return std::nullopt;
    return timing_of(*f);
}

std::vector<std::string> builtin_timing_names() {
    std::vector<std::string> names;
    for (const Format& f : kFormats)
        names.emplace_back(f.name);
    return names;
}

// Every field must match a row, the rate exactly; that works for timings from builtin_timing(), as
// the same arithmetic gives the same double. An 800x600p60 with another hstart is named from its
// numbers instead, as "800x600p60.32".
std::string timing_name(const VideoTiming& t) {
    for (const Format& f : kFormats)
        if (timing_of(f) == t)
            return f.name;
    // Not-a-number and infinity become 0 and the rest is clamped, because std::lround and the cast
    // to int need a value in range.
    const double rate = std::isfinite(t.rate) ? std::clamp(t.rate, 0.0, double{kMaxRateHz}) : 0.0;
    return spell(
        {t.width, t.height, t.interlaced ? 'i' : 'p', static_cast<int>(std::lround(rate * 100.0))});
}

int counted_lines(const VideoTiming& t) {
    if (t.vtotal <= 0)
        return 0;
    // An interlaced total of 1125 counts as 562, and one of 1 as 0, which callers have to expect
    // as well.
    return t.interlaced ? t.vtotal / 2 : t.vtotal;
}

// Aims at the truncated hundredth, not the rounded one: 24/1.001 Hz is 2397.6 hundredths and gets
// the target 2397.5, although its built-in name says 23.98.
int counted_line_period(const VideoTiming& t, int master_clock_hz) {
    int lines = counted_lines(t);
    // Zero lines would divide by zero below; the other values have no period to match.
    if (lines == 0 || master_clock_hz <= 0 || !std::isfinite(t.rate) || t.rate <= 0.0)
        return 0;
    // The middle of the rate's hundredth, so that truncation lands on it when one
    // count is fine enough; the lift keeps a rate given as 59.94 (a hair below
    // in binary) at 5994.
    double target = std::floor(t.rate * 100.0 + 1e-6) + 0.5;
    // The program's formula as a function of the period count H + 1.
    auto rate_of = [&](double periods) {
        // The factor 100.0 makes the product a double; as an int it would overflow for clocks
        // above about 21 MHz. The order of operations is that of the header's formula, so both
        // round alike.
        return (master_clock_hz * 100.0 / periods) * 0.5 / lines;
    };
    // rate_of() falls as periods grow, so solving it for the target and rounding down leaves two
    // candidates, this count and the next. With a 27 MHz clock and 1920x1080p60 the target is
    // 6000.5 and the quotient 199.98: 199 periods give about 6030, 200 give 6000, so 200 is kept
    // and H is 199. The lower limit of 1.0 keeps rate_of() from dividing by zero when the clock is
    // too slow for one period.
    double periods = std::max(1.0, std::floor(master_clock_hz * 50.0 / (target * lines)));
    if (std::fabs(rate_of(periods + 1.0) - target) < std::fabs(rate_of(periods) - target))
        periods += 1.0;
    // The formula divides by H + 1, so one comes off. The limit is applied in double, before the
    // cast, since a low rate with few lines can give a count no int can hold.
    return static_cast<int>(std::min(periods - 1.0, static_cast<double>(kMaxCount)));
}

} // namespace c812::sim
