// The reference page of the tool, written from the command table.
#include "reference.h"

#include "command_table.h"
#include "setting_values.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace c812::host {
namespace {

std::string hex(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

std::string slot_text(Slot s) {
    switch (s) {
    case Slot::B4:
        return "b4";
    case Slot::B5:
        return "b5";
    case Slot::B6:
        return "b6";
    case Slot::V:
        return "b5 b6";
    case Slot::W:
        return "b4 b5";
    }
    return "";
}

// The layout's letter; a pair names the byte of the value.
std::string layout_text(Layout l) {
    std::string text(layout_letter(l));
    if (l == Layout::PairFirst)
        text += ", byte 2";
    else if (l == Layout::PairSecond)
        text += ", byte 3";
    return text;
}

// The fixed bytes of a frame that are not the value's.
std::string fixed_bytes(const Command& c, std::optional<Slot> slot) {
    auto used = [&](int byte) {
        if (!slot)
            return false;
        switch (*slot) {
        case Slot::B4:
            return byte == 4;
        case Slot::B5:
            return byte == 5;
        case Slot::B6:
            return byte == 6;
        case Slot::V:
            return byte == 5 || byte == 6;
        case Slot::W:
            return byte == 4 || byte == 5;
        }
        return false;
    };
    std::string text;
    const int bytes[] = {c.b4, c.b5, c.b6};
    for (int i = 0; i < 3; ++i) {
        if (bytes[i] != 0 && !used(4 + i))
            text += " b" + std::to_string(4 + i) + "=" + std::to_string(bytes[i]);
    }
    return text;
}

std::string set_text(const Setting& s) {
    if (!s.settable())
        return "-";
    std::string text = hex(s.group) + "/" + std::to_string(s.set_function) +
                       fixed_bytes(s.set_bytes, s.slot) + ", value in " + slot_text(s.slot);
    if (!s.partner.empty())
        text += ", " + std::string(s.partner) + " in the other byte";
    if (s.set_acks)
        text += ", acknowledged";
    return text;
}

std::string query_text(const Setting& s) {
    if (!s.readable())
        return "-";
    std::string text = hex(s.group) + "/" + std::to_string(s.query_function);
    if (s.layout == Layout::Indexed || s.query_b4 != 0)
        text += " b4=" + std::to_string(s.query_b4);
    text += ", " + layout_text(s.layout);
    if (s.is_signed)
        text += " signed";
    if (s.read_clears)
        text += ", clears";
    return text;
}

std::string menu_codes(const Setting& s) {
    if (s.type != Type::Menu)
        return describe_range(s);
    std::string text;
    for (const MenuItem& m : s.menu) {
        text += (text.empty() ? "" : ", ") + std::string(m.name) + " " + std::to_string(m.set_code);
        if (m.read_code != m.set_code)
            text += " (reads " + std::to_string(m.read_code) + ")";
    }
    return text;
}

} // namespace

std::string reference_text() {
    std::string t;
    t += "### Settings\n\n";
    t += "Scope: `channel` settings act on the channel given with `--channel` (the tool sends "
         "0x6B/8 first), `output` settings on the output given with `--output` (0x6B/4 first; "
         "their queries answer for the channel of the same index, so the tool selects that "
         "channel to read them), `board` settings on the whole board. Set frames carry the value "
         "in the named bytes (two bytes: low first); replies follow the layouts B, W, X and K of "
         "docs/protocol.md.\n\n";
    t += "| name | scope | type | values | unit | set frame | query | meaning |\n";
    t += "|---|---|---|---|---|---|---|---|\n";
    for (const Setting& s : settings()) {
        t += "| `" + std::string(s.name) + "` | " + std::string(scope_name(s.scope)) + " | " +
             std::string(type_name(s.type)) + " | " + menu_codes(s) + " | " + std::string(s.unit) +
             " | " + set_text(s) + " | " + query_text(s) + " | " + std::string(s.help) + " |\n";
    }
    t += "\n### Actions (`c812ctl do NAME [ARG]`)\n\n";
    t += "| name | scope | frame | argument | meaning |\n|---|---|---|---|---|\n";
    for (const Action& a : actions()) {
        std::string arg = a.argument ? std::to_string(a.min) + ".." + std::to_string(a.max) +
                                           " in " + slot_text(*a.argument)
                                     : "-";
        t += "| `" + std::string(a.name) + "` | " + std::string(scope_name(a.scope)) + " | " +
             hex(a.command.group) + "/" + std::to_string(a.command.function) +
             fixed_bytes(a.command, a.argument) + (a.acks ? ", acknowledged" : "") + " | " + arg +
             " | " + std::string(a.help) + " |\n";
    }
    t += "\n### Mode table fields (`c812ctl formats`)\n\n";
    t += "Each field of row R is the indexed reply to 0x74/F with b4 = R; rows past the table "
         "answer zeros, which ends the listing.\n\n";
    t += "| field | column | F | sent as |\n|---|---|---|---|\n";
    for (const ModeField& f : mode_fields()) {
        t += "| " + std::string(f.name) + " | " + std::string(f.column) + " | " +
             std::to_string(f.function) + " | " +
             (f.scale == 1 ? std::string("value") : "value x " + std::to_string(f.scale)) + " |\n";
    }
    t += "\n### Protocol commands the tool sends itself\n\n";
    t += "| frame | use |\n|---|---|\n";
    t += "| 0x69/35 | firmware version; also sent after every exchange: its reply marks the end "
         "of what the exchange produced |\n";
    t += "| 0x69/1 b4=bank b5=register | `reg read`, one byte a query |\n";
    t += "| 0x6B/8 b4=channel, 0x6B/4 b4=output - 1 | selection before channel and output "
         "commands |\n";
    t += "| 0x9A/F, F = 1 program, 2 table, 4 gpio | `upload`; then 1024-byte blocks, each "
         "acknowledged |\n";
    t += "| console lines `read`/`write` | `reg write`, `reg dump`, `i2c` |\n";
    return t;
}

std::string query_table_text() {
    struct Row {
        int group;
        int function;
        int b4; // -1: no b4
        std::string layout;
        std::string what;
    };
    std::vector<Row> rows;
    for (const Setting& s : settings()) {
        if (!s.readable())
            continue;
        const bool indexed = s.layout == Layout::Indexed || s.query_b4 != 0;
        rows.push_back({s.group, s.query_function, indexed ? s.query_b4 : -1,
                        layout_text(s.layout) + (s.is_signed ? " signed" : ""),
                        std::string("`").append(s.name).append("`").append(
                            s.read_clears ? " (read clears it)" : "")});
    }
    rows.push_back({proto::kSystem, proto::kRegisterRead, -1, "B",
                    "chip register b5 of bank b4, no channel offset (`reg read`)"});
    rows.push_back({proto::kSystem, proto::kVersion, -1, "`01` major minor `00`",
                    "firmware version (`version`)"});
    rows.push_back({proto::kMultiWindow, proto::kSelectedChannel, -1, "B", "selected channel"});
    for (const ModeField& f : mode_fields())
        rows.push_back({proto::kOutputFormat, f.function, -2, "X",
                        "mode table field `" + std::string(f.name) + "` of row b4" +
                            (f.scale == 1 ? "" : " x " + std::to_string(f.scale)) +
                            " (`formats`)"});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.group, a.function, a.b4) < std::tie(b.group, b.function, b.b4);
    });
    std::string t = "| group | function | b4 | reply | value |\n|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        std::string b4 = r.b4 == -1 ? "—" : r.b4 == -2 ? "row" : std::to_string(r.b4);
        t += "| " + hex(r.group) + " | " + std::to_string(r.function) + " | " + b4 + " | " +
             r.layout + " | " + r.what + " |\n";
    }
    return t;
}

} // namespace c812::host
