#include "setting_values.h"

#include <charconv>
#include <cstdio>

namespace c812::host {

std::optional<long> parse_number(std::string_view text) {
    int base = 10;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

namespace {

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "59.94" as 5994. A number with more decimals than two sets too_precise.
std::optional<long> parse_hundredths(std::string_view text, bool& too_precise) {
    std::size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    std::optional<long> w = whole.empty() ? 0 : parse_number(whole);
    for (char c : fraction) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (!w || (!whole.empty() && (whole[0] == '+' || whole[0] == '-')))
        return std::nullopt;
    if (fraction.size() > 2) {
        too_precise = true;
        return std::nullopt;
    }
    long f = 0;
    for (char c : fraction)
        f = f * 10 + (c - '0');
    if (fraction.size() == 1)
        f *= 10;
    return *w * 100 + f;
}

} // namespace

std::string hundredths_text(int v) {
    char text[24];
    if (v % 100 == 0)
        std::snprintf(text, sizeof text, "%d", v / 100);
    else if (v % 10 == 0)
        std::snprintf(text, sizeof text, "%d.%d", v / 100, (v % 100) / 10);
    else
        std::snprintf(text, sizeof text, "%d.%02d", v / 100, v % 100);
    return text;
}

const MenuItem* menu_item(const Setting& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.menu.size()))
        return nullptr;
    return &s.menu[static_cast<std::size_t>(index)];
}

std::string_view type_name(Type t) {
    switch (t) {
    case Type::Int:
        return "int";
    case Type::Bool:
        return "bool";
    case Type::Menu:
        return "menu";
    case Type::Format:
        return "format";
    case Type::Hundredths:
        return "decimal";
    }
    return "";
}

std::string_view scope_name(Scope s) {
    switch (s) {
    case Scope::System:
        return "board";
    case Scope::Channel:
        return "channel";
    case Scope::Output:
        return "output";
    }
    return "";
}

std::string describe_range(const Setting& s) {
    switch (s.type) {
    case Type::Bool:
        return "off|on";
    case Type::Menu: {
        std::string names;
        for (const MenuItem& item : s.menu) {
            if (!names.empty())
                names += '|';
            names += item.name;
        }
        return names;
    }
    case Type::Format:
        return "mode table row 0.." + std::to_string(s.max) + " or its name (see formats)";
    case Type::Hundredths:
        return hundredths_text(s.min) + ".." + hundredths_text(s.max);
    case Type::Int:
        break;
    }
    return std::to_string(s.min) + ".." + std::to_string(s.max);
}

std::optional<int> parse_value(const Setting& s, std::string_view text, std::string& error) {
    std::optional<long> value;
    bool too_precise = false;
    switch (s.type) {
    case Type::Bool:
        if (equal_nocase(text, "on") || equal_nocase(text, "true") || equal_nocase(text, "yes"))
            return 1;
        if (equal_nocase(text, "off") || equal_nocase(text, "false") || equal_nocase(text, "no"))
            return 0;
        value = parse_number(text);
        break;
    case Type::Menu:
        for (std::size_t i = 0; i < s.menu.size(); ++i) {
            if (equal_nocase(text, s.menu[i].name))
                return static_cast<int>(i);
        }
        break;
    case Type::Hundredths:
        value = parse_hundredths(text, too_precise);
        break;
    case Type::Int:
    case Type::Format:
        value = parse_number(text);
        break;
    }
    if (!value || *value < s.min || *value > s.max) {
        const char* what = s.type == Type::Menu ? "is not one of"
                           : too_precise        ? "has more than two decimals"
                           : !value             ? "is not a number"
                                                : "is out of range";
        error = std::string(s.name) + ": '" + std::string(text) + "' " + what + " (" +
                describe_range(s);
        if (!s.unit.empty())
            error.append(" ").append(s.unit);
        error += ')';
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::string format_value(const Setting& s, int value) {
    switch (s.type) {
    case Type::Bool:
        return value != 0 ? "on" : "off";
    case Type::Menu:
        if (const MenuItem* item = menu_item(s, value))
            return std::string(item->name);
        return std::to_string(value);
    case Type::Hundredths:
        return hundredths_text(value);
    case Type::Int:
    case Type::Format:
        break;
    }
    return std::to_string(value);
}

int read_code(const Setting& s, int value) {
    const MenuItem* item = s.type == Type::Menu ? menu_item(s, value) : nullptr;
    return item != nullptr ? item->read_code : value;
}

} // namespace c812::host
