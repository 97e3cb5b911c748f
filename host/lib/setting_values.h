// A setting's values as text: read from the command line or the panel in
// the setting's natural unit, and written back the same way.
#pragma once

#include "command_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace c812::host {

// A whole number, decimal or with 0x in hex.
std::optional<long> parse_number(std::string_view text);

// Values in their natural units. A menu value is the item's index, a bool
// 0 or 1, a hundredths value the number times 100; a format is a row index
// (names are resolved against the board's table by the caller).
// On failure: nothing, and error says why ("is not a number", "has more
// than two decimals", "is out of range", "is not one of"), with the range.
std::optional<int> parse_value(const Setting& s, std::string_view text, std::string& error);
std::string format_value(const Setting& s, int value);
// "min..max", "off|on" or the menu's names.
std::string describe_range(const Setting& s);
std::string_view type_name(Type t);
std::string_view scope_name(Scope s);

// "59.94" for 5994: a hundredths value with the decimals it needs.
std::string hundredths_text(int v);
// The menu item at index; none past the menu.
const MenuItem* menu_item(const Setting& s, int index);
// The code the board reads a value back as (two menu items may read alike),
// to compare what was sent with what the board holds.
int read_code(const Setting& s, int value);

} // namespace c812::host
