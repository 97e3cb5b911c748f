// The board's state in JSON with the tool's names and units, as c812ctl
// --json and the panel's API both report it: setting values, the status of
// the inputs and outputs, a setting's entry in the listing and a row of the
// mode table. Rates are hertz with decimals, integers stay integers.
#pragma once

#include "board_control.h"
#include "command_table.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace c812::host {

// Rates travel in hundredths of a hertz.
double hertz(int hundredths);
// A value in the table's domain: true/false, a menu name, a decimal, a
// format as {"row", "name"}, or an integer.
nlohmann::ordered_json setting_json(BoardControl& board, const Setting& s, int value);
// text with the setting's unit after it (menus and on/off settings have none).
std::string with_unit(const Setting& s, std::string text);
// A setting's value as the tool prints it: with its unit, and a format's name.
std::string text_value(BoardControl& board, const Setting& s, int value);
// A value as JSON gives it (a number, a name, true/false) as the text the
// command table parses. A number is taken only as it is: one beyond 64 bits
// is out of range, never wrapped, and a fraction is refused where the value
// is whole or has two decimals at most. Nothing for what the value cannot
// be, with the reason in error ("WHAT: V is out of range (RANGE UNIT)").
std::optional<std::string> json_value_text(const nlohmann::json& value, const std::string& what,
                                           const std::string& range, std::string_view unit,
                                           bool hundredths, std::string& error);
// Firmware, layout, genlock type, both channels' inputs and both outputs.
nlohmann::ordered_json status_json(const BoardStatus& status);
// name, scope, type, range, unit, access, default and value (null when
// there is none).
nlohmann::ordered_json setting_entry_json(BoardControl& board, const Setting& s,
                                          const Selection& selection, std::optional<int> value);
// A mode table field in its natural unit: a decimal where the board sends
// it scaled (rates in Hz, the pixel clock in MHz, lines per field), else an
// integer.
nlohmann::ordered_json field_json(const ModeField& f, int value);
// row, name and every field.
nlohmann::ordered_json mode_row_json(const ModeRow& row);

} // namespace c812::host
