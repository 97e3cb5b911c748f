#include "command_table.h"

#include "named.h"
#include "setting_values.h"

namespace c812::host {
namespace {

// Builds table rows readably: what the value is, then how it is set and read.
struct Row : Setting {
    constexpr Row(std::string_view n, std::string_view h, Scope sc) {
        name = n;
        help = h;
        scope = sc;
    }
    constexpr Row integer(int lo, int hi, std::string_view u = {}) const {
        Row r = *this;
        r.type = Type::Int;
        r.min = lo;
        r.max = hi;
        r.unit = u;
        r.is_signed = lo < 0;
        return r;
    }
    constexpr Row boolean() const {
        Row r = integer(0, 1);
        r.type = Type::Bool;
        return r;
    }
    constexpr Row choice(std::span<const MenuItem> items) const {
        Row r = integer(0, static_cast<int>(items.size()) - 1);
        r.type = Type::Menu;
        r.menu = items;
        return r;
    }
    constexpr Row hundredths(int lo, int hi, std::string_view u) const {
        Row r = integer(lo, hi, u);
        r.type = Type::Hundredths;
        return r;
    }
    constexpr Row format() const {
        Row r = integer(0, link::kModeTableRows - 1);
        r.type = Type::Format;
        return r;
    }
    constexpr Row lasting(int ms) const {
        Row r = *this;
        r.longest_ms = ms;
        return r;
    }
    constexpr Row set(std::uint8_t g, int function, Slot s, std::uint8_t b4 = 0,
                      std::uint8_t b5 = 0) const {
        Row r = *this;
        r.group = g;
        r.set_function = function;
        r.set_bytes = {g, static_cast<std::uint8_t>(function), b4, b5, 0};
        r.slot = s;
        return r;
    }
    constexpr Row acked() const {
        Row r = *this;
        r.set_acks = true;
        return r;
    }
    constexpr Row paired_with(std::string_view other) const {
        Row r = *this;
        r.partner = other;
        return r;
    }
    constexpr Row query(std::uint8_t g, int function, Layout l, std::uint8_t b4 = 0) const {
        Row r = *this;
        r.group = g;
        r.query_function = function;
        r.layout = l;
        r.query_b4 = b4;
        return r;
    }
    constexpr Row defaults_to(int both) const { return defaults_to(both, both); }
    constexpr Row defaults_to(int channel0, int channel1) const {
        Row r = *this;
        r.has_default = true;
        r.defaults[0] = channel0;
        r.defaults[1] = channel1;
        return r;
    }
    constexpr Row clears() const {
        Row r = *this;
        r.read_clears = true;
        return r;
    }
};

// What the board may spend on a command beyond a reply's timeout, where it
// follows from what the command does. A layout change measures both inputs
// again (settling pauses and rate measurements over some fifteen frames of
// a slow output each) and rebuilds both channels, an input change does so
// for its channel; an output format programs
// the PLLs with their pauses and rebuilds; a cross-fade lasts up to 255
// tenths of a second, its duration being write-only; a logo capture makes
// four driver requests per pixel, taken at 10 µs each.
constexpr int kRemeasureBothMs = 3000;
constexpr int kOutputFormatMs = 1000;
constexpr int kLongestFadeMs = 25500;
constexpr int kGenlockPulseMs = 1000;
constexpr int kRemeasureOneMs = 1500;
constexpr int kCapturePixelNs = 4 * 10000;

constexpr Scope kSys = Scope::System;
constexpr Scope kCh = Scope::Channel;
constexpr Scope kOut = Scope::Output;

constexpr MenuItem kInputs[] = {{"hdmi1", 0, 0}, {"hdmi2", 1, 1}, {"aux1", 2, 2}, {"aux2", 3, 3}};
// The layout frame carries a layout code; the query reports the display mode.
constexpr MenuItem kLayouts[] = {{"single", 0, 0},        {"pip", 20, 1},    {"pop", 21, 2},
                                 {"sbs", 22, 3},          {"prepro", 24, 4}, {"dual", 23, 5},
                                 {"pip-min-delay", 25, 1}};
constexpr MenuItem kScaling[] = {{"fill", 0, 0}, {"native", 1, 1}, {"3:2", 2, 2},   {"4:3", 3, 3},
                                 {"5:4", 4, 4},  {"16:9", 5, 5},   {"aspect", 6, 6}};
constexpr MenuItem kFreeze[] = {{"off", 0, 0}, {"on", 2, 2}};
constexpr MenuItem kBackground[] = {{"black", 0, 0}, {"blue", 1, 1}};
// The custom timing setter takes 1 for a negative sync; the query reports
// the output's polarity flag, which is set for a positive sync.
constexpr MenuItem kPolarity[] = {{"positive", 0, 1}, {"negative", 1, 0}};
constexpr MenuItem kKeySide[] = {{"inside", 0, 0}, {"outside", 1, 1}};

constexpr std::uint8_t kMW = 0x6B, kScale = 0x6C, kCrop = 0x6E, kSource = 0x73, kOutFmt = 0x74,
                       kAlpha = 0x76, kGamma = 0x77, kTiming = 0x78, kDisplay = 0x79, kDeint = 0x7A,
                       kSettings = 0x80, kTitle = 0x95;

// Deinterlacer settings: function 2k sets, 2k + 1 reads.
constexpr Row deint(std::string_view n, std::string_view h, int function) {
    return Row(n, h, kCh).set(kDeint, function, Slot::B4).query(kDeint, function + 1, Layout::Byte);
}
// Display settings read back with the setting's function + 1.
constexpr Row display(Row r, int function, Slot s, Layout l, std::uint8_t b4 = 0) {
    return r.set(kSettings, function, s, b4).query(kSettings, function + 1, l, b4);
}
// Custom output timing: 0x78/4 stores value b4 of the selected output, 0x78/5 reads it.
constexpr Row timing(Row r, std::uint8_t b4, bool readable = true) {
    Row t = r.set(kTiming, 4, Slot::V, b4);
    return readable ? t.query(kTiming, 5, Layout::Indexed, b4) : t;
}
constexpr Row window(std::string_view n, std::string_view h, std::uint8_t b4, bool is_signed) {
    Row r = Row(n, h, kCh);
    r = is_signed ? r.integer(-32768, 32767, "px") : r.integer(0, 65535, "px");
    return r.set(kScale, 0, Slot::V, b4).query(kScale, 1, Layout::Indexed, b4);
}
constexpr Row crop(std::string_view n, std::string_view h, std::uint8_t b4) {
    return Row(n, h, kCh)
        .integer(0, 65535, "px")
        .set(kCrop, 0, Slot::V, b4)
        .query(kCrop, 1, Layout::Indexed, b4);
}

const Setting kSettingsTable[] = {
    // Input and layout.
    Row("input", "input port feeding the channel", kCh)
        .choice(kInputs)
        .set(kMW, 2, Slot::B4)
        .query(kMW, 3, Layout::Byte)
        .lasting(kRemeasureOneMs)
        .defaults_to(0, 1),
    Row("layout", "window layout of the outputs (pip-min-delay reads back as pip)", kSys)
        .choice(kLayouts)
        .set(kMW, 0, Slot::B5, 2)
        .query(kMW, 1, Layout::Byte)
        .lasting(kRemeasureBothMs)
        .defaults_to(1),
    Row("scaling", "scaling mode, one for both channels; rebuilds the channel", kCh)
        .choice(kScaling)
        .set(kScale, 2, Slot::B4)
        .query(kScale, 3, Layout::Byte)
        .defaults_to(0),
    window("window-width", "output window width", 0, false).defaults_to(1920, 640),
    window("window-height", "output window height", 1, false).defaults_to(1080, 360),
    window("window-x", "output window left edge on the output raster", 2, true)
        .defaults_to(0, 1280),
    window("window-y", "output window top edge on the output raster", 3, true).defaults_to(0, 720),
    crop("crop-width", "input window width (crop and zoom)", 0),
    crop("crop-height", "input window height, field lines for an interlaced input", 1),
    crop("crop-x", "input window first pixel", 2).defaults_to(0),
    crop("crop-y", "input window first line", 3).defaults_to(0),
    Row("freeze", "freeze the channel's picture", kCh)
        .choice(kFreeze)
        .set(kDisplay, 0, Slot::B4)
        .defaults_to(0),
    // Picture.
    display(Row("brightness-r", "red brightness offset", kCh).integer(-2048, 2047), 40, Slot::V,
            Layout::Word, 0)
        .defaults_to(0),
    display(Row("brightness-g", "green brightness offset", kCh).integer(-2048, 2047), 40, Slot::V,
            Layout::Word, 1)
        .defaults_to(0),
    display(Row("brightness-b", "blue brightness offset", kCh).integer(-2048, 2047), 40, Slot::V,
            Layout::Word, 2)
        .defaults_to(0),
    display(Row("contrast-r", "red contrast gain", kCh).integer(0, 400, "%"), 42, Slot::V,
            Layout::Word, 0)
        .defaults_to(100),
    display(Row("contrast-g", "green contrast gain", kCh).integer(0, 400, "%"), 42, Slot::V,
            Layout::Word, 1)
        .defaults_to(100),
    display(Row("contrast-b", "blue contrast gain", kCh).integer(0, 400, "%"), 42, Slot::V,
            Layout::Word, 2)
        .defaults_to(100),
    display(Row("chroma-u", "U gain", kCh).integer(0, 400, "%"), 4, Slot::V, Layout::Word, 0)
        .defaults_to(100),
    display(Row("chroma-y", "Y gain", kCh).integer(0, 400, "%"), 4, Slot::V, Layout::Word, 1)
        .defaults_to(100),
    display(Row("chroma-v", "V gain", kCh).integer(0, 400, "%"), 4, Slot::V, Layout::Word, 2)
        .defaults_to(100),
    display(Row("hue", "hue rotation", kCh).integer(-180, 180, "deg"), 6, Slot::W, Layout::Word)
        .defaults_to(0),
    display(Row("color-temp", "colour temperature preset", kCh).integer(0, 7), 8, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    Row("gamma", "gamma curve: 0 none, 1 the identity, 2 to 7 the exponents 1.1 to 1.6", kCh)
        .integer(0, 7)
        .set(kGamma, 0, Slot::B4)
        .query(kGamma, 1, Layout::Byte)
        .defaults_to(2),
    display(Row("color-correction-blue",
                "memory colour correction of blue, 0 = off; above about 5 it moves the pale "
                "colours between grey and blue, not blue itself",
                kCh)
                .integer(0, 255),
            10, Slot::B5, Layout::Indexed, 0)
        .defaults_to(0),
    display(Row("color-correction-green",
                "memory colour correction of green, 0 = off; above about 5 it moves the pale "
                "colours between grey and green, not green itself",
                kCh)
                .integer(0, 255),
            10, Slot::B5, Layout::Indexed, 1)
        .defaults_to(0),
    display(Row("color-correction-skin",
                "memory colour correction of skin tones, 0 = off; above about 5 it moves the pale "
                "colours between grey and skin, not the skin tones themselves",
                kCh)
                .integer(0, 255),
            10, Slot::B5, Layout::Indexed, 2)
        .defaults_to(0),
    display(Row("input-format", "input signal format", kCh).integer(0, 2), 12, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("sharpness-h", "horizontal sharpness: negative softens", kCh).integer(-10, 10), 14,
            Slot::W, Layout::Word)
        .defaults_to(0),
    display(Row("sharpness-v", "vertical sharpness: negative softens", kCh).integer(-10, 10), 16,
            Slot::W, Layout::Word)
        .defaults_to(0),
    display(Row("nr-h", "horizontal noise reduction level", kCh).integer(0, 3), 20, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("nr-v", "vertical noise reduction level", kCh).integer(0, 3), 22, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("nr-temporal", "temporal noise reduction level", kCh).integer(0, 3), 24, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("nr-block", "block noise reduction level", kCh).integer(0, 3), 26, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("nr-mosquito", "mosquito noise reduction level", kCh).integer(0, 3), 28, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("nr-combing", "combing noise reduction level", kCh).integer(0, 3), 30, Slot::B4,
            Layout::Byte)
        .defaults_to(0),
    display(Row("upside-down", "vertical flip", kCh).boolean(), 32, Slot::B4, Layout::Byte)
        .defaults_to(0),
    display(Row("flip", "horizontal flip", kCh).boolean(), 34, Slot::B4, Layout::Byte)
        .defaults_to(0),
    display(Row("background", "colour that no-signal-black shows while there is no signal", kCh)
                .choice(kBackground),
            36, Slot::B4, Layout::Byte)
        .defaults_to(0),
    Row("rotate", "rotation mode, 0 = none", kCh)
        .integer(0, 2)
        .set(kSettings, 44, Slot::B4)
        .defaults_to(0),
    Row("invert", "colour inversion", kCh).boolean().set(kSettings, 46, Slot::B4).defaults_to(0),
    // Deinterlacer.
    deint("deinterlace", "deinterlacer", 0).boolean().defaults_to(0),
    deint("deinterlace-delay", "deinterlacer delay table, 1 = short delay", 2)
        .integer(0, 1)
        .defaults_to(1),
    deint("pulldown-22", "2:2 pull-down detection", 4).boolean().defaults_to(0),
    deint("pulldown-22-time", "2:2 pull-down detection time", 6).integer(0, 255).defaults_to(1),
    deint("pulldown-32", "3:2 pull-down detection", 8).boolean().defaults_to(0),
    deint("pulldown-32-time", "3:2 pull-down detection time", 10).integer(0, 255).defaults_to(1),
    deint("motion-sensitivity", "motion detection sensitivity", 12).integer(0, 4).defaults_to(3),
    deint("diagonal", "diagonal correction level", 14).integer(0, 3).defaults_to(3),
    deint("segmented-frame", "24sF (segmented frame) mode", 16).boolean().defaults_to(0),
    // Input.
    Row("no-signal-black",
        "while the input has no signal or one the mode table does not know: on shows the "
        "background colour (black, or blue with background=blue), off what the frame "
        "memory holds (the last picture captured)",
        kCh)
        .boolean()
        .set(kSource, 44, Slot::B4)
        .defaults_to(1),
    Row("input-htotal", "input line length until the next identification", kCh)
        .integer(0, 65535, "px")
        .set(kSource, 4, Slot::V),
    Row("input-vtotal", "input line count until the next identification", kCh)
        .integer(0, 65535, "lines")
        .set(kSource, 6, Slot::V),
    Row("input-width", "input active width until the next identification", kCh)
        .integer(0, 65535, "px")
        .set(kSource, 8, Slot::V),
    Row("input-height", "input active height until the next identification", kCh)
        .integer(0, 65535, "lines")
        .set(kSource, 10, Slot::V),
    Row("histogram", "histogram on the on-screen display", kCh)
        .boolean()
        .set(kTitle, 26, Slot::B4)
        .acked()
        .defaults_to(0),
    // Mixing.
    Row("alpha-ch1", "alpha of channel 0's whole window (sent with an overlap total of 64)", kSys)
        .integer(0, 64)
        .set(kAlpha, 6, Slot::B4, 0, 64)
        .query(kAlpha, 7, Layout::Byte)
        .defaults_to(64),
    Row("alpha-ch2", "alpha of channel 1's whole window (sent with an overlap total of 64)", kSys)
        .integer(0, 64)
        .set(kAlpha, 8, Slot::B4, 0, 64)
        .query(kAlpha, 9, Layout::Byte)
        .defaults_to(64),
    Row("alpha-ch1-alone", "alpha of channel 0's window outside the overlap", kSys)
        .integer(0, 255)
        .set(kAlpha, 20, Slot::B4)
        .query(kAlpha, 21, Layout::Byte)
        .defaults_to(64),
    Row("alpha-ch2-alone", "alpha of channel 1's window outside the overlap", kSys)
        .integer(0, 255)
        .set(kAlpha, 22, Slot::B4)
        .query(kAlpha, 23, Layout::Byte)
        .defaults_to(64),
    Row("alpha-ch1-overlap", "alpha of channel 0 inside the overlap", kSys)
        .integer(0, 255)
        .set(kAlpha, 24, Slot::B4)
        .query(kAlpha, 25, Layout::Byte)
        .defaults_to(0),
    Row("alpha-ch2-overlap", "alpha of channel 1 inside the overlap", kSys)
        .integer(0, 255)
        .set(kAlpha, 26, Slot::B4)
        .query(kAlpha, 27, Layout::Byte)
        .defaults_to(64),
    Row("alpha-outside", "alpha of the area outside both windows", kSys)
        .integer(0, 255)
        .set(kAlpha, 28, Slot::B4)
        .query(kAlpha, 29, Layout::Byte)
        .defaults_to(0),
    Row("fade-time", "duration of a cross-fade", kSys)
        .integer(0, 255, "0.1 s")
        .set(kAlpha, 4, Slot::B4)
        .defaults_to(0),
    Row("color-key", "colour key", kSys)
        .boolean()
        .set(kAlpha, 34, Slot::B6)
        .paired_with("color-key-side")
        .query(kAlpha, 35, Layout::PairSecond)
        .defaults_to(0),
    Row("color-key-side", "the key acts inside or outside the colour range", kSys)
        .choice(kKeySide)
        .set(kAlpha, 34, Slot::B5)
        .paired_with("color-key")
        .query(kAlpha, 35, Layout::PairFirst)
        .defaults_to(0),
    Row("color-key-red-min", "lower red bound of the key range", kSys)
        .integer(0, 255)
        .set(kAlpha, 36, Slot::B5)
        .paired_with("color-key-red-max")
        .query(kAlpha, 37, Layout::PairFirst)
        .defaults_to(0),
    Row("color-key-red-max", "upper red bound of the key range", kSys)
        .integer(0, 255)
        .set(kAlpha, 36, Slot::B6)
        .paired_with("color-key-red-min")
        .query(kAlpha, 37, Layout::PairSecond)
        .defaults_to(255),
    Row("color-key-green-min", "lower green bound of the key range", kSys)
        .integer(0, 255)
        .set(kAlpha, 38, Slot::B5)
        .paired_with("color-key-green-max")
        .query(kAlpha, 39, Layout::PairFirst)
        .defaults_to(0),
    Row("color-key-green-max", "upper green bound of the key range", kSys)
        .integer(0, 255)
        .set(kAlpha, 38, Slot::B6)
        .paired_with("color-key-green-min")
        .query(kAlpha, 39, Layout::PairSecond)
        .defaults_to(255),
    Row("color-key-blue-min", "lower blue bound of the key range", kSys)
        .integer(0, 255)
        .set(kAlpha, 40, Slot::B5)
        .paired_with("color-key-blue-max")
        .query(kAlpha, 41, Layout::PairFirst)
        .defaults_to(0),
    Row("color-key-blue-max", "upper blue bound of the key range", kSys)
        .integer(0, 255)
        .set(kAlpha, 40, Slot::B6)
        .paired_with("color-key-blue-min")
        .query(kAlpha, 41, Layout::PairSecond)
        .defaults_to(255),
    Row("color-key-alpha", "alpha of keyed pixels", kSys)
        .integer(0, 64)
        .set(kAlpha, 42, Slot::B5)
        .defaults_to(0),
    // Outputs.
    Row("output-format", "output format: a mode table row by name or number", kOut)
        .format()
        .set(kOutFmt, 0, Slot::B4)
        .query(kOutFmt, 1, Layout::Word)
        .lasting(kOutputFormatMs),
    Row("genlock", "genlock of the outputs", kSys)
        .boolean()
        .set(kOutFmt, 46, Slot::B4)
        .defaults_to(0),
    timing(Row("timing-htotal", "custom timing: pixels per line", kOut).integer(0, 65535, "px"), 0),
    timing(Row("timing-hactive", "custom timing: active pixels", kOut).integer(0, 65535, "px"), 1),
    timing(
        Row("timing-hbackporch", "custom timing: horizontal back porch (set the sync first)", kOut)
            .integer(0, 65535, "px"),
        2),
    timing(
        Row("timing-hsync", "custom timing: horizontal sync width", kOut).integer(0, 65535, "px"),
        3),
    timing(Row("timing-hpol", "custom timing: horizontal sync polarity", kOut).choice(kPolarity),
           5),
    timing(Row("timing-vtotal", "custom timing: lines per frame", kOut).integer(0, 65535, "lines"),
           6),
    timing(Row("timing-vactive", "custom timing: active lines", kOut).integer(0, 65535, "lines"),
           7),
    timing(Row("timing-vbackporch", "custom timing: vertical back porch (set the sync first)", kOut)
               .integer(0, 65535, "lines"),
           8),
    timing(
        Row("timing-vsync", "custom timing: vertical sync width", kOut).integer(0, 65535, "lines"),
        9),
    timing(Row("timing-rate", "custom timing: frame rate", kOut).hundredths(0, 65535, "Hz"), 10),
    timing(Row("timing-vpol", "custom timing: vertical sync polarity", kOut).choice(kPolarity), 11),
    timing(Row("timing-interlaced", "custom timing: interlaced output", kOut).boolean(), 12),
    timing(Row("timing-hstart", "custom timing: first active pixel", kOut).integer(0, 65535, "px"),
           13, false),
    timing(
        Row("timing-vstart", "custom timing: first active line", kOut).integer(0, 65535, "lines"),
        14, false),
    // Read only.
    Row("signal-id", "mode table row of the channel's input, -1 = none", kCh)
        .integer(-1, link::kModeTableRows - 1)
        .query(kSource, 1, Layout::Word),
    Row("field-rate", "measured field rate of the channel's input", kCh)
        .hundredths(0, 65535, "Hz")
        .query(kSource, 15, Layout::Word),
    Row("format-changed", "1 once after a new input format was identified (reading clears it)", kCh)
        .boolean()
        .query(kSource, 42, Layout::Word)
        .clears(),
    Row("genlock-type", "1 when the multi-sync genlock circuit is fitted", kSys)
        .integer(0, 255)
        .query(0x69, 53, Layout::Byte),
    Row("layer", "layer value", kSys).integer(0, 255).query(kMW, 9, Layout::Byte),
    Row("logo-width", "width of the loaded logo", kSys)
        .integer(0, 65535, "px")
        .query(kCrop, 3, Layout::Indexed, 0),
    Row("logo-height", "height of the loaded logo", kSys)
        .integer(0, 65535, "lines")
        .query(kCrop, 3, Layout::Indexed, 1),
    Row("logo-x", "first pixel of the loaded logo", kSys)
        .integer(0, 65535, "px")
        .query(kCrop, 3, Layout::Indexed, 2),
    Row("logo-y", "first line of the loaded logo", kSys)
        .integer(0, 65535, "lines")
        .query(kCrop, 3, Layout::Indexed, 3),
    Row("logo-format", "format byte of the loaded logo", kSys)
        .integer(0, 255)
        .query(kSettings, 49, Layout::Byte),
};

const Action kActions[] = {
    {"auto-adjust",
     "re-measure the channel's input and rebuild its picture",
     kCh,
     {kSettings, 18},
     false,
     std::nullopt},
    {"recheck-input",
     "check both inputs and identify the channel's input again",
     kCh,
     {kSource, 2, 1},
     true,
     std::nullopt},
    {"apply-contrast",
     "apply the stored contrast values",
     kCh,
     {kSettings, 42, 6},
     true,
     std::nullopt},
    {"apply-window",
     "rebuild the channel with its stored output window",
     kCh,
     {kScale, 6, 4},
     false,
     std::nullopt},
    {"apply-crop",
     "rebuild the channel with its stored input window",
     kCh,
     {0x6D, 2, 4},
     false,
     std::nullopt},
    {"apply-timing",
     "program the stored custom timing on the output (ID is only printed)",
     kOut,
     {kTiming, 4, 15},
     false,
     Slot::V,
     0,
     65535},
    {"genlock-pll", "output PLL settings for genlock", kOut, {kOutFmt, 48}, false, std::nullopt},
    {"genlock-pll-close",
     "free-running output PLL settings",
     kOut,
     {kOutFmt, 50},
     false,
     std::nullopt},
    {"genlock-one-shot",
     "one genlock pulse (blocks the board for a second)",
     kOut,
     {kOutFmt, 52},
     false,
     std::nullopt,
     0,
     0,
     kGenlockPulseMs},
    {"fade-to-ch2",
     "cross-fade from channel 0 to channel 1, ending at alpha ARG",
     kSys,
     {kAlpha, 18, 0, 0, 64},
     true,
     Slot::B5,
     0,
     64,
     kLongestFadeMs},
    {"fade-to-ch1",
     "cross-fade from channel 1 to channel 0, ending at alpha ARG",
     kSys,
     {kAlpha, 18, 1, 0, 64},
     true,
     Slot::B5,
     0,
     64,
     kLongestFadeMs},
    {"logo-capture",
     "capture the channel's picture as the logo file",
     kCh,
     {kTitle, 25, 0, 1},
     true,
     std::nullopt,
     0,
     0,
     0,
     kCapturePixelNs},
    {"logo-delete", "delete the logo file", kCh, {kTitle, 25, 1, 1}, true, std::nullopt},
    {"logo-show", "show the logo on the channel", kCh, {kTitle, 25, 2, 1}, true, std::nullopt},
    {"logo-hide", "show the channel's input again", kCh, {kTitle, 25, 2, 0}, true, std::nullopt},
    {"logo-write",
     "load the logo file into the chip's memory",
     kCh,
     {kTitle, 25, 3},
     true,
     std::nullopt},
};

const ModeField kModeFields[] = {
    {"htotal", "HTOTAL", 11, 1, 1},   {"vtotal", "VTOTAL", 13, 10, 10},
    {"vic", "COL3", 15, 1, 1},        {"width", "ACT_HW", 17, 1, 1},
    {"height", "ACT_VW", 19, 1, 1},   {"dmt", "COL9", 21, 1, 1},
    {"rate", "FV", 23, 1, 100},       {"hstart", "ACT_HST", 25, 1, 1},
    {"vstart", "ACT_VST", 27, 1, 1},  {"hsync", "HS_W", 29, 1, 1},
    {"vsync", "VS_W", 31, 1, 1},      {"hpol", "HS_POL", 33, 1, 1},
    {"vpol", "VS_POL", 35, 1, 1},     {"pclk", "PCLK", 37, 100, 100},
    {"iformat", "IFORMAT", 39, 1, 1}, {"color-standard", "COLOR_SPEC", 41, 1, 1},
    {"sf24", "SF24", 43, 1, 1},       {"interlaced", "SCAN_MODE", 45, 1, 1},
};

} // namespace

std::span<const Setting> settings() {
    return kSettingsTable;
}

std::span<const Action> actions() {
    return kActions;
}

std::span<const ModeField> mode_fields() {
    return kModeFields;
}

const Setting* find_setting(std::string_view name) {
    return find_named(settings(), name);
}

const Action* find_action(std::string_view name) {
    return find_named(actions(), name);
}

namespace proto {
Command version_query() {
    return {kSystem, kVersion};
}
Command select_channel(int channel) {
    return {kMultiWindow, kSelectChannel, static_cast<std::uint8_t>(channel)};
}
Command select_output(int output_index) {
    return {kMultiWindow, kSelectOutput, static_cast<std::uint8_t>(output_index)};
}
Command register_read(int bank, int reg) {
    return {kSystem, kRegisterRead, static_cast<std::uint8_t>(bank),
            static_cast<std::uint8_t>(reg)};
}
Command mode_field_query(const ModeField& field, int row) {
    return {kOutputFormat, field.function, static_cast<std::uint8_t>(row)};
}
} // namespace proto

Command setting_command(const Setting& s, int value, int partner_value) {
    Command c = s.set_bytes;
    int code = value;
    if (s.type == Type::Menu)
        code = menu_item(s, value) != nullptr ? menu_item(s, value)->set_code : 0;
    if (s.type == Type::Bool)
        code = value != 0 ? 1 : 0;
    if (!s.partner.empty()) {
        // The partner's slot is the other byte of the pair.
        const Setting* other = find_setting(s.partner);
        int other_code =
            other != nullptr && other->type == Type::Menu && menu_item(*other, partner_value)
                ? menu_item(*other, partner_value)->set_code
                : partner_value;
        if (other != nullptr)
            place(c, other->slot, other_code);
    }
    place(c, s.slot, code);
    return c;
}

Command query_command(const Setting& s) {
    return {s.group, static_cast<std::uint8_t>(s.query_function), s.query_b4};
}

std::optional<int> reply_value(const Setting& s, const Reply& reply) {
    std::optional<int> code = extract(reply, s.layout, s.is_signed, s.query_b4);
    if (!code)
        return std::nullopt;
    if (s.type != Type::Menu)
        return *code >= s.min && *code <= s.max ? code : std::nullopt;
    for (std::size_t i = 0; i < s.menu.size(); ++i) {
        if (s.menu[i].read_code == *code)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace c812::host
