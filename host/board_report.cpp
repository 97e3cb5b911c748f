#include "board_report.h"

namespace c812::host {
namespace {

using nlohmann::ordered_json;

// The output's format row when the timing the board reports is that row's, else -1.
int output_row(BoardControl& board, int row, int htotal, int vtotal, int hactive, int vactive) {
    for (const ModeRow& r : board.mode_table()) {
        if (r.row != row)
            continue;
        const bool interlaced = r.field("interlaced") == 1;
        const int frame_lines = interlaced ? 2 * r.field("height") : r.field("height");
        if (r.field("htotal") == htotal && r.field("width") == hactive && frame_lines == vactive &&
            vtotal > 0)
            return row;
    }
    return -1;
}

} // namespace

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

ordered_json status_json(BoardControl& board) {
    const Setting& input = *find_setting("input");
    const Setting& signal = *find_setting("signal-id");
    const Setting& rate = *find_setting("field-rate");
    const Setting& layout = *find_setting("layout");
    const Setting& genlock = *find_setting("genlock-type");
    ordered_json j;
    j["firmware"] = board.version();
    std::vector<std::optional<int>> sys = board.get({&layout, &genlock}, {});
    j["layout"] = sys[0] ? ordered_json(format_value(layout, *sys[0])) : ordered_json();
    j["genlock-type"] = sys[1] ? ordered_json(*sys[1]) : ordered_json();
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<std::optional<int>> v = board.get({&input, &signal, &rate}, {ch, 1});
        const bool has_signal = v[1] && *v[1] >= 0;
        ordered_json c = {{"channel", ch},
                          {"input", v[0] ? ordered_json(format_value(input, *v[0])) : nullptr},
                          {"signal", has_signal}};
        c["signal-id"] = has_signal ? ordered_json(*v[1]) : ordered_json();
        c["format"] = has_signal ? ordered_json(board.format_name(*v[1])) : ordered_json();
        c["field-rate"] = has_signal && v[2] ? ordered_json(hertz(*v[2])) : ordered_json();
        j["channels"].push_back(c);
    }
    const char* timing_names[] = {"output-format",    "timing-htotal",  "timing-vtotal",
                                  "timing-hactive",   "timing-vactive", "timing-rate",
                                  "timing-interlaced"};
    std::vector<const Setting*> timing;
    for (const char* n : timing_names)
        timing.push_back(find_setting(n));
    for (int out = 1; out <= 2; ++out) {
        std::vector<std::optional<int>> v = board.get(timing, {0, out});
        const int htotal = v[1].value_or(0);
        const int vtotal = v[2].value_or(0);
        const int hactive = v[3].value_or(0);
        const int vactive = v[4].value_or(0);
        // A board answers row 0 for a format never set; only a row whose
        // timing is the one in force is named.
        const int row = v[0] ? output_row(board, *v[0], htotal, vtotal, hactive, vactive) : -1;
        ordered_json o = {{"output", out}};
        o["format-row"] = row >= 0 ? ordered_json(row) : ordered_json();
        o["format"] = row >= 0 ? ordered_json(board.format_name(row)) : ordered_json();
        o["htotal"] = htotal;
        o["vtotal"] = vtotal;
        o["hactive"] = hactive;
        o["vactive"] = vactive;
        o["rate"] = v[5] && *v[5] > 0 ? ordered_json(hertz(*v[5])) : ordered_json();
        o["interlaced"] = v[6].value_or(0) != 0;
        j["outputs"].push_back(o);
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
