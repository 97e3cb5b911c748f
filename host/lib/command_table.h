// The one description of every host command the tool speaks: each named
// setting with its setting frame, its query and reply layout and its range,
// the value-less actions, and the protocol commands the tool uses itself.
// The tool, its help, its reference page and its tests are built from it.
#pragma once

#include "core/link_format.h"
#include "frame_codec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace c812::host {

// What a command acts on: the board as a whole, the selected channel
// (select first with 0x6B/8) or the selected output (0x6B/4 for settings;
// the board reports an output's values for the selected channel's index).
enum class Scope : std::uint8_t { System, Channel, Output };

enum class Type : std::uint8_t {
    Int,
    Bool,       // off/on
    Menu,       // named codes
    Format,     // a row of the board's mode table, by name or number
    Hundredths, // a decimal with two places, sent times 100
};

// A named code of a menu setting: the code the setting frame carries and
// the code the query reports (they differ for some settings).
struct MenuItem {
    std::string_view name;
    int set_code;
    int read_code;
};

struct Setting {
    std::string_view name;
    std::string_view help;
    Scope scope = Scope::Channel;
    Type type = Type::Int;
    int min = 0;
    int max = 0;
    std::string_view unit;
    std::span<const MenuItem> menu;

    std::uint8_t group = 0;
    int set_function = -1; // -1: read only
    Command set_bytes;     // fixed bytes of the setting frame around the value
    Slot slot = Slot::B4;
    bool set_acks = false; // the board acknowledges the setting frame
    // A pair command: the named setting's current value fills the other slot.
    std::string_view partner;

    int query_function = -1; // -1: write only
    std::uint8_t query_b4 = 0;
    Layout layout = Layout::Byte;
    bool is_signed = false;
    bool read_clears = false; // reading it resets it on the board
    // What the board may spend on the setting frame beyond a reply's
    // timeout (measuring inputs, rebuilding both channels, PLL pauses).
    int longest_ms = 0;

    // The value a freshly started board holds, in the domain of parse_value,
    // per channel (board and output settings: index 0); none where the
    // input or the board decides it.
    bool has_default = false;
    int defaults[2] = {0, 0};

    bool settable() const { return set_function >= 0; }
    bool readable() const { return query_function >= 0; }
    std::optional<int> default_value(int channel) const {
        return has_default ? std::optional<int>(defaults[channel == 1 ? 1 : 0]) : std::nullopt;
    }
};

// A command without a value (or with one small argument) that makes the
// board do something once.
struct Action {
    std::string_view name;
    std::string_view help;
    Scope scope;
    Command command;
    bool acks;
    // An argument in a slot of the frame, when the action takes one.
    std::optional<Slot> argument;
    int min = 0;
    int max = 0;
    // What the board may spend on it beyond a reply's timeout: a fixed
    // part, and a part per pixel of the channel's picture (its window, as
    // far as the input window covers it).
    int longest_ms = 0;
    int per_pixel_ns = 0;
};

// A field of a mode table row, read with 0x74/function and b4 = row.
struct ModeField {
    std::string_view name;
    std::string_view column; // the column of the mode table file
    std::uint8_t function;
    int scale;    // the board sends the file's column times scale
    int per_unit; // the board sends the field in 1/per_unit of its unit (Hz, MHz, lines)
};

std::span<const Setting> settings();
std::span<const Action> actions();
std::span<const ModeField> mode_fields();
const Setting* find_setting(std::string_view name);
const Action* find_action(std::string_view name);

// Protocol commands the tool uses itself.
namespace proto {
inline constexpr std::uint8_t kSystem = 0x69;
inline constexpr std::uint8_t kRegisterWrite = 0; // b4 bank, b5 register, b6 value; acknowledged
inline constexpr std::uint8_t kRegisterRead = 1;  // b4 bank, b5 register; byte reply
inline constexpr std::uint8_t kVersion = 35;      // reply 01 major minor 00
inline constexpr std::uint8_t kMultiWindow = 0x6B;
inline constexpr std::uint8_t kSelectOutput = 4; // b4 = 0 output 1, 1 output 2
inline constexpr std::uint8_t kSelectedChannel = 5;
inline constexpr std::uint8_t kSelectChannel = 8; // b4 = channel
inline constexpr std::uint8_t kOutputFormat = 0x74;
inline constexpr std::uint8_t kUpload = 0x9A; // function 1 program, 2 mode table, 4 GPIO module
// Pixels the logo area holds (4 bytes a pixel below the first OSD plane).
inline constexpr long long kLogoAreaPixels = (0xEB00000 - 0xE000000) / 4;
Command version_query();
Command select_channel(int channel);
Command select_output(int output_index);
Command register_read(int bank, int reg);
Command mode_field_query(const ModeField& field, int row);
} // namespace proto

// The setting frame for value; partner_value fills a pair command's other slot.
Command setting_command(const Setting& s, int value, int partner_value = 0);
Command query_command(const Setting& s);
// The value a query's reply carries, in the domain of parse_value; nothing
// when the reply does not answer this query or its value is outside the
// setting's range or menu.
std::optional<int> reply_value(const Setting& s, const Reply& reply);

} // namespace c812::host
