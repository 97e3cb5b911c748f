#include "board_report.h"

#include "setting_values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace c812::host {

using nlohmann::ordered_json;

double hertz(int hundredths) {
    return hundredths / 100.0;
}

ordered_json setting_json(BoardControl& board, const Setting& s, int value) {
    switch (s.type) {
    case Type::Bool:
        return value != 0;
    case Type::Menu:
        return format_value(s, value);
    case Type::Hundredths:
        return value / 100.0;
    case Type::Format:
        return {{"row", value}, {"name", board.format_name(value)}};
    case Type::Int:
        break;
    }
    return value;
}

std::string with_unit(const Setting& s, std::string text) {
    if (!s.unit.empty() && s.type != Type::Menu && s.type != Type::Bool)
        text.append(" ").append(s.unit);
    return text;
}

std::string text_value(BoardControl& board, const Setting& s, int value) {
    std::string text = format_value(s, value);
    if (s.type == Type::Format) {
        std::string name = board.format_name(value);
        if (!name.empty())
            text += " (" + name + ")";
    }
    return with_unit(s, text);
}

std::optional<std::string> json_value_text(const nlohmann::json& v, const std::string& what,
                                           const std::string& range, std::string_view unit,
                                           bool hundredths, std::string& error) {
    auto refused = [&](const std::string& why) {
        const std::string in = unit.empty() ? range : range + " " + std::string(unit);
        error = what + ": " + v.dump() + " " + why + " (" + in + ")";
        return std::nullopt;
    };
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_boolean())
        return std::string(v.get<bool>() ? "on" : "off");
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX))
            return refused("is out of range");
        return std::to_string(v.get<std::uint64_t>());
    }
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (!v.is_number_float()) {
        error = what + ": a number, a name or true/false";
        return std::nullopt;
    }
    const double d = v.get<double>();
    // Beyond every setting's range, and where a long long ends.
    constexpr double kBeyond = 9.2e18;
    if (!std::isfinite(d) || std::fabs(d) >= kBeyond)
        return refused("is out of range");
    if (d == std::floor(d))
        return std::to_string(static_cast<long long>(d));
    const double scaled = d * 100;
    if (!hundredths)
        return refused("is not a whole number");
    if (std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled)))
        return refused("has more than two decimals");
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", d);
    return std::string(text);
}

ordered_json status_json(const BoardStatus& st) {
    const Setting& input = *find_setting("input");
    const Setting& layout = *find_setting("layout");
    auto optional = [](const auto& v, auto convert) {
        return v ? ordered_json(convert(*v)) : ordered_json();
    };
    auto same = [](int v) { return v; };
    ordered_json j;
    j["firmware"] = st.firmware;
    j["layout"] = optional(st.layout, [&](int v) { return format_value(layout, v); });
    j["genlock-type"] = optional(st.genlock_type, same);
    j["channels"] = ordered_json::array();
    for (const ChannelStatus& c : st.channels) {
        j["channels"].push_back(
            {{"channel", c.channel},
             {"input", optional(c.input, [&](int v) { return format_value(input, v); })},
             {"signal", c.signal_id.has_value()},
             {"signal-id", optional(c.signal_id, same)},
             {"format", c.signal_id ? ordered_json(c.format) : ordered_json()},
             {"field-rate", optional(c.field_rate, hertz)}});
    }
    j["outputs"] = ordered_json::array();
    for (const OutputStatus& o : st.outputs) {
        j["outputs"].push_back({{"output", o.output},
                                {"format-row", optional(o.format_row, same)},
                                {"format", o.format_row ? ordered_json(o.format) : ordered_json()},
                                {"htotal", o.htotal},
                                {"vtotal", o.vtotal},
                                {"hactive", o.hactive},
                                {"vactive", o.vactive},
                                {"rate", optional(o.rate, hertz)},
                                {"interlaced", o.interlaced}});
    }
    return j;
}

ordered_json setting_entry_json(BoardControl& board, const Setting& s, const Selection& sel,
                                std::optional<int> value) {
    ordered_json e = {
        {"name", s.name},
        {"scope", scope_name(s.scope)},
        {"type", type_name(s.type)},
        {"range", describe_range(s)},
        {"unit", s.unit},
        {"access", s.settable() ? (s.readable() ? "read-write" : "write-only") : "read-only"}};
    std::optional<int> d = s.default_value(sel.channel);
    e["default"] = d ? setting_json(board, s, *d) : ordered_json();
    e["value"] = value ? setting_json(board, s, *value) : ordered_json();
    return e;
}

ordered_json field_json(const ModeField& f, int value) {
    if (f.per_unit == 1)
        return value;
    return static_cast<double>(value) / f.per_unit;
}

ordered_json mode_row_json(const ModeRow& row) {
    ordered_json e = {{"row", row.row}, {"name", row.name()}};
    auto fields = mode_fields();
    for (std::size_t k = 0; k < fields.size(); ++k)
        e[std::string(fields[k].name)] = field_json(fields[k], row.fields[k]);
    return e;
}

} // namespace c812::host
