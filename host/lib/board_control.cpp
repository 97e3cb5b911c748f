#include "board_control.h"

#include "setting_values.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace c812::host {
namespace {

// Rows asked for at a time while the end of the table is not known.
constexpr int kRowsPerBatch = 8;

std::size_t field_index(std::string_view name) {
    auto fields = mode_fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return i;
    }
    return fields.size();
}

constexpr std::string_view kSnapshotPrefix = "snapshot: ";
constexpr std::string_view kSnapshotWrote = "wrote ";
constexpr std::string_view kSnapshotFailed = "cannot write ";

} // namespace

std::string SnapshotResult::reason() const {
    std::string text = refused;
    for (const auto& [file, why] : failed)
        text += (text.empty() ? "" : "; ") + std::string(kSnapshotFailed) + file + ": " + why;
    return text;
}

SnapshotResult read_snapshot_answer(const std::vector<std::string>& lines) {
    SnapshotResult result;
    for (std::string_view line : lines) {
        if (line.substr(0, kSnapshotPrefix.size()) != kSnapshotPrefix)
            continue;
        line.remove_prefix(kSnapshotPrefix.size());
        // The reason is the system's error text, which holds no ": "; a file
        // name may.
        const std::size_t colon = line.rfind(": ");
        if (line.substr(0, kSnapshotWrote.size()) == kSnapshotWrote)
            result.written.emplace_back(line.substr(kSnapshotWrote.size()));
        else if (line.substr(0, kSnapshotFailed.size()) == kSnapshotFailed &&
                 colon != std::string_view::npos && colon > kSnapshotFailed.size())
            result.failed.emplace_back(
                line.substr(kSnapshotFailed.size(), colon - kSnapshotFailed.size()),
                line.substr(colon + 2));
        else
            result.refused = line;
    }
    return result;
}

int ModeRow::field(std::string_view name) const {
    std::size_t i = field_index(name);
    return i < fields.size() ? fields[i] : 0;
}

bool ModeRow::empty() const {
    return field("vtotal") == 0 && field("htotal") == 0;
}

std::string ModeRow::name() const {
    const bool interlaced = field("interlaced") == 1;
    const int rate = field("rate");
    char text[48];
    std::snprintf(text, sizeof text, "%dx%d%c", field("width"),
                  interlaced ? 2 * field("height") : field("height"), interlaced ? 'i' : 'p');
    Setting hundredths;
    hundredths.type = Type::Hundredths;
    return text + format_value(hundredths, rate);
}

std::string BoardControl::version() {
    const Reply& r = link_.version();
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", r.bytes[1], r.bytes[2]);
    return text;
}

void BoardControl::select_for_set(Scope scope, const Selection& s) {
    if (scope == Scope::Channel)
        link_.select_channel(s.channel);
    else if (scope == Scope::Output)
        link_.select_output(s.output - 1);
}

void BoardControl::select_for_query(Scope scope, const Selection& s) {
    // The board reports an output's values for the selected channel's index.
    if (scope == Scope::Channel)
        link_.select_channel(s.channel);
    else if (scope == Scope::Output)
        link_.select_channel(s.output - 1);
}

std::vector<std::optional<int>> BoardControl::get(const std::vector<const Setting*>& settings,
                                                  const Selection& selection) {
    std::vector<std::optional<int>> values(settings.size());
    // Channel settings first, then output settings: one selection each.
    for (Scope scope : {Scope::System, Scope::Channel, Scope::Output}) {
        std::vector<Command> queries;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            if (settings[i]->scope == scope && settings[i]->readable()) {
                queries.push_back(query_command(*settings[i]));
                index.push_back(i);
            }
        }
        if (queries.empty())
            continue;
        select_for_query(scope, selection);
        std::vector<Reply> replies = link_.query_all(queries);
        for (std::size_t k = 0; k < replies.size(); ++k) {
            const Setting& s = *settings[index[k]];
            values[index[k]] = reply_value(s, replies[k]);
            if (!values[index[k]])
                link_.misfit(std::string(s.name) + " (" + describe_range(s) + ")", replies[k]);
        }
    }
    return values;
}

void BoardControl::set(const std::vector<std::pair<const Setting*, int>>& values,
                       const Selection& selection) {
    std::vector<bool> done(values.size(), false);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (done[i])
            continue;
        const Setting& s = *values[i].first;
        int partner_value = 0;
        if (!s.partner.empty()) {
            const Setting* partner = find_setting(s.partner);
            auto given = std::find_if(values.begin() + static_cast<long>(i) + 1, values.end(),
                                      [&](const auto& v) { return v.first == partner; });
            if (given != values.end()) {
                partner_value = given->second;
                done[static_cast<std::size_t>(given - values.begin())] = true;
            } else if (std::optional<int> current = get({partner}, selection).front()) {
                partner_value = *current;
            }
        }
        select_for_set(s.scope, selection);
        link_.exchange(setting_command(s, values[i].second, partner_value),
                       std::chrono::milliseconds(s.longest_ms));
    }
}

std::chrono::milliseconds BoardControl::longest(const Action& action, const Selection& selection) {
    std::chrono::milliseconds longest(action.longest_ms);
    if (action.per_pixel_ns == 0)
        return longest;
    const std::vector<std::optional<int>> v =
        get({find_setting("window-width"), find_setting("window-height"),
             find_setting("crop-width"), find_setting("crop-height")},
            selection);
    // A picture larger than the logo area is refused at once.
    const long long pixels =
        std::min(static_cast<long long>(std::min(*v[0], *v[2])) * std::min(*v[1], *v[3]),
                 proto::kLogoAreaPixels);
    return longest + std::chrono::milliseconds(pixels * action.per_pixel_ns / 1000000);
}

Received BoardControl::run(const Action& action, int argument, const Selection& selection) {
    const std::chrono::milliseconds longer = longest(action, selection);
    select_for_set(action.scope, selection);
    Command c = action.command;
    if (action.argument)
        place(c, *action.argument, argument);
    return link_.exchange(c, longer);
}

bool BoardControl::acknowledged(const Action& action, const Received& received) {
    return !action.acks || std::any_of(received.replies.begin(), received.replies.end(),
                                       [](const Reply& r) { return r.is_ack; });
}

BoardStatus BoardControl::status() {
    BoardStatus st;
    st.firmware = version();
    std::vector<std::optional<int>> sys =
        get({find_setting("layout"), find_setting("genlock-type")}, {});
    st.layout = sys[0];
    st.genlock_type = sys[1];
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<std::optional<int>> v =
            get({find_setting("input"), find_setting("signal-id"), find_setting("field-rate")},
                {ch, 1});
        ChannelStatus c;
        c.channel = ch;
        c.input = v[0];
        if (v[1] && *v[1] >= 0) {
            c.signal_id = v[1];
            c.format = format_name(*v[1]);
            c.field_rate = v[2];
        }
        st.channels.push_back(c);
    }
    std::vector<const Setting*> timing;
    for (const char* n : {"output-format", "timing-htotal", "timing-vtotal", "timing-hactive",
                          "timing-vactive", "timing-rate", "timing-interlaced"})
        timing.push_back(find_setting(n));
    for (int out = 1; out <= 2; ++out) {
        std::vector<std::optional<int>> v = get(timing, {0, out});
        OutputStatus o;
        o.output = out;
        o.htotal = v[1].value_or(0);
        o.vtotal = v[2].value_or(0);
        o.hactive = v[3].value_or(0);
        o.vactive = v[4].value_or(0);
        if (v[5] && *v[5] > 0)
            o.rate = v[5];
        o.interlaced = v[6].value_or(0) != 0;
        // The row's timing as the board programs it: an interlaced row gives
        // (lines - 1) x 2 active and twice its field's lines per frame.
        for (const ModeRow& r : mode_table()) {
            if (!v[0] || r.row != *v[0])
                continue;
            const bool interlaced = r.field("interlaced") == 1;
            const int active = interlaced ? (r.field("height") - 1) * 2 : r.field("height");
            const int total = (interlaced ? 2 : 1) * r.field("vtotal") / 10;
            if (r.field("htotal") == o.htotal && r.field("width") == o.hactive &&
                active == o.vactive && total == o.vtotal) {
                o.format_row = r.row;
                o.format = r.name();
                // The row's own rate: the board keeps whole hertz of it.
                o.rate = r.field("rate");
            }
        }
        st.outputs.push_back(o);
    }
    return st;
}

const std::vector<ModeRow>& BoardControl::mode_table() {
    if (mode_table_)
        return *mode_table_;
    mode_table_.emplace();
    auto fields = mode_fields();
    for (int first = 0; first < link::kModeTableRows; first += kRowsPerBatch) {
        int last = std::min(first + kRowsPerBatch, link::kModeTableRows);
        std::vector<Command> queries;
        for (int row = first; row < last; ++row) {
            for (const ModeField& f : fields)
                queries.push_back(proto::mode_field_query(f, row));
        }
        std::vector<Reply> replies = link_.query_all(queries);
        for (int row = first; row < last; ++row) {
            ModeRow r{row, {}};
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const Reply& reply =
                    replies[static_cast<std::size_t>(row - first) * fields.size() + k];
                std::optional<int> v =
                    extract(reply, Layout::Indexed, false, static_cast<std::uint8_t>(row));
                if (!v)
                    link_.misfit("mode table field " + std::string(fields[k].name) + " of row " +
                                     std::to_string(row),
                                 reply);
                r.fields.push_back(*v);
            }
            if (r.empty())
                return *mode_table_;
            mode_table_->push_back(std::move(r));
        }
    }
    return *mode_table_;
}

std::optional<int> BoardControl::find_format(std::string_view text) {
    int row = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (ec == std::errc() && end == text.data() + text.size())
        return row >= 0 && row < link::kModeTableRows ? std::optional<int>(row) : std::nullopt;
    for (const ModeRow& r : mode_table()) {
        if (r.name() == text)
            return r.row;
    }
    return std::nullopt;
}

std::string BoardControl::format_name(int row) {
    for (const ModeRow& r : mode_table()) {
        if (r.row == row)
            return r.name();
    }
    return {};
}

SnapshotResult BoardControl::snapshot(const std::string& path) {
    return read_snapshot_answer(link_.exchange({"snapshot " + path}).lines);
}

} // namespace c812::host
