#include "web_api.h"

#include "board_report.h"
#include "long_frames.h"
#include "register_access.h"
#include "setting_listing.h"
#include "setting_values.h"
#include "transport.h"
#include "verified_set.h"
#include "whole_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace c812::host {
namespace {

using nlohmann::ordered_json;

// The board writes its pictures under this name in its working directory
// (and output 2's beside it, "-2" added); nothing from a request takes part.
constexpr const char* kPictureFile = "panel-snapshot.png";
constexpr const char* kPictureFile2 = "panel-snapshot-2.png";

ApiResponse json_response(int status, const ordered_json& j) {
    return {status, "application/json", json_text(j)};
}

ordered_json error_json(const std::string& message) {
    return {{"error", message}};
}

// No reply to this many requests in a row: the board is taken as lost.
constexpr int kNoRepliesLost = 3;

// A bound in the setting's own unit (hundredths as decimals).
ordered_json natural(const Setting& s, int value) {
    return s.type == Type::Hundredths ? ordered_json(value / 100.0) : ordered_json(value);
}

// Where a write-only setting's last sent value is kept.
std::tuple<std::string_view, int, int> sent_key(const Setting& s, const Selection& selection) {
    return {s.name, s.scope == Scope::Channel ? selection.channel : -1,
            s.scope == Scope::Output ? selection.output : -1};
}

// What a setting's change can move besides itself: the settings whose
// names start so, of both channels or of the setting's own selection, and
// the status.
struct Moves {
    std::string_view setting;
    std::initializer_list<std::string_view> prefixes;
    bool both_channels;
};
const Moves kMoves[] = {
    {"layout", {"window-", "crop-"}, true},
    {"output-format", {"timing-"}, false},
    {"input", {"input-"}, false},
};

// $XDG_DATA_HOME/c812ctl/presets, by default ~/.local/share/c812ctl/presets.
std::filesystem::path presets_directory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "c812ctl" / "presets";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / "c812ctl" / "presets";
    return {};
}

} // namespace

ApiResponse busy_response() {
    return json_response(503, error_json("the board is busy with an upload; its progress is "
                                         "on the event stream"));
}

ApiResponse error_response(const ApiError& error) {
    ordered_json j = error_json(error.message);
    if (!error.range.empty())
        j["range"] = error.range;
    ApiResponse answer = json_response(error.status, j);
    if (!error.allow.empty())
        answer.headers.emplace_back("Allow", error.allow);
    return answer;
}

WebApi::WebApi(PanelBoard board, BoardOpener reopen, EventHub& events,
               std::function<void(const std::string&)> notice)
    : board_(board.control), picture_dir_(std::move(board.picture_dir)), reopen_(std::move(reopen)),
      events_(events), notice_(std::move(notice)), presets_dir_(presets_directory()) {
    observe(*board_);
}

WebApi::~WebApi() {
    if (board_ != nullptr)
        board_->link().observe_lines(nullptr);
}

void WebApi::observe(BoardControl& board) {
    board.link().observe_lines([this](const std::string& line) {
        // The panel's own picture refreshes would fill the log.
        const bool own_picture = snapshotting_ && line.rfind("snapshot: ", 0) == 0;
        if (!line.empty() && !own_picture && !decode_reply(line))
            events_.publish("line", {{"text", line}});
    });
}

ordered_json WebApi::status() {
    ordered_json j = {{"board", "ok"}};
    j.update(status_json(board_->status()));
    j["pictures"] = !picture_dir_.empty();
    return j;
}

ordered_json WebApi::read_back(const Selection& selection,
                               std::initializer_list<std::string_view> prefixes) {
    std::vector<const Setting*> read;
    for (const Setting& s : host::settings()) {
        bool wanted = prefixes.size() == 0;
        for (std::string_view p : prefixes)
            wanted = wanted || s.name.substr(0, p.size()) == p;
        if (wanted && s.readable() && !s.read_clears)
            read.push_back(&s);
    }
    std::vector<std::optional<int>> values = board_->get(read, selection);
    ordered_json out = ordered_json::object();
    for (std::size_t i = 0; i < read.size(); ++i)
        out[std::string(read[i]->name)] =
            values[i] ? setting_json(*board_, *read[i], *values[i]) : ordered_json();
    return out;
}

void WebApi::publish_changed(const Selection& selection, ordered_json settings, bool status) {
    events_.publish("changed", {{"channel", selection.channel},
                                {"output", selection.output},
                                {"settings", std::move(settings)},
                                {"status", status ? this->status() : ordered_json()},
                                {"pictures", !picture_dir_.empty()}});
}

ordered_json WebApi::settings(const Selection& selection) {
    const std::vector<std::optional<int>> values = listed_values(*board_, selection);
    const std::span<const Setting> all = host::settings();
    ordered_json groups = ordered_json::array();
    for (const SettingGroup& group : setting_groups()) {
        ordered_json list = ordered_json::array();
        for (const Setting* setting : group.settings) {
            const Setting& s = *setting;
            ordered_json e = setting_entry_json(*board_, s, selection,
                                                values[static_cast<std::size_t>(&s - all.data())]);
            e["group"] = group.name;
            e["help"] = s.help;
            e["min"] = natural(s, s.min);
            e["max"] = natural(s, s.max);
            e["read-only"] = !s.settable();
            e["readable"] = s.readable();
            e["read-clears"] = s.read_clears;
            if (s.type == Type::Hundredths)
                e["step"] = 0.01;
            if (!s.readable()) {
                auto sent = sent_.find(sent_key(s, selection));
                e["sent"] =
                    sent == sent_.end() ? ordered_json() : setting_json(*board_, s, sent->second);
            }
            if (s.type == Type::Menu) {
                ordered_json items = ordered_json::array();
                for (const MenuItem& m : s.menu)
                    items.push_back(m.name);
                e["items"] = items;
            }
            list.push_back(e);
        }
        groups.push_back({{"name", group.name}, {"settings", list}});
    }
    return {{"channel", selection.channel}, {"output", selection.output}, {"groups", groups}};
}

ApiResponse WebApi::put_setting(const ApiRequest& r) {
    const Setting& s = *r.setting;
    int value = r.value;
    if (s.type == Type::Format) {
        std::optional<int> row = board_->find_format(r.format);
        if (!row)
            return json_response(400, error_json(std::string(s.name) + ": no format '" + r.format +
                                                 "' in the board's mode table (see /api/formats)"));
        value = *row;
    }
    board_->set({{&s, value}}, r.selection);
    ordered_json j = {
        {"name", s.name}, {"channel", r.selection.channel}, {"output", r.selection.output}};
    int status = 200;
    if (s.readable() && !s.read_clears) {
        std::optional<int> now = board_->get({&s}, r.selection).front();
        if (!now)
            throw BadReply(std::string(s.name) + ": the board's reply does not fit");
        j["value"] = setting_json(*board_, s, *now);
        j["read-back"] = true;
        if (read_code(s, *now) != read_code(s, value)) {
            status = 409;
            j["error"] = std::string(s.name) + ": the board kept " + format_value(s, *now);
        }
    } else {
        j["value"] = setting_json(*board_, s, value);
        j["read-back"] = false;
        sent_[sent_key(s, r.selection)] = value;
    }
    events_.publish("setting", j);
    const Moves* moves = nullptr;
    for (const Moves& m : kMoves)
        moves = s.name == m.setting ? &m : moves;
    ordered_json own = {{s.name, j["value"]}};
    if (moves == nullptr) {
        publish_changed(r.selection, own, false);
        return json_response(status, j);
    }
    for (int channel : {0, 1}) {
        if (!moves->both_channels && channel != r.selection.channel)
            continue;
        const Selection at{channel, r.selection.output};
        ordered_json moved = read_back(at, moves->prefixes);
        if (s.scope != Scope::Channel || channel == r.selection.channel)
            moved.update(own);
        publish_changed(at, moved, true);
    }
    return json_response(status, j);
}

ApiResponse WebApi::upload_file(const UploadKind& kind, std::string_view file) {
    if (file.empty())
        return json_response(
            400, error_json("the file is empty: the board would install an empty file"));
    if (file.size() > kMaxUploadSize)
        return json_response(413, error_json("the file has " + std::to_string(file.size()) +
                                             " bytes; the board takes at most " +
                                             std::to_string(kMaxUploadSize)));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    UploadStream stream = build_upload_stream({bytes, file.size()});
    int last_percent = -1;
    auto progress = [&](const UploadProgress& p) {
        const int percent =
            p.bytes_total > 0 ? static_cast<int>(p.bytes_sent * 100 / p.bytes_total) : 100;
        if (percent == last_percent)
            return;
        last_percent = percent;
        events_.publish("progress", {{"upload", kind.name},
                                     {"bytes-sent", p.bytes_sent},
                                     {"bytes-total", p.bytes_total},
                                     {"percent", percent}});
    };
    UploadResult result =
        upload(board_->link(), kind, stream, progress, [this] { return abandon_.load(); });
    ordered_json j = {{"upload", kind.name},
                      {"bytes", stream.file_size},
                      {"checksum", stream.checksum},
                      {"installed", result.installed},
                      {"board-lines", result.board_lines}};
    int status = result.installed ? 200 : 422;
    if (result.abandoned) {
        status = 503;
        j["abandoned"] = true;
        j["error"] = "the upload was abandoned: the server is stopping";
    } else if (!result.installed) {
        // The board's reasons come before its verdict, its last line.
        const std::vector<std::string>& lines = result.board_lines;
        std::string why;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            why += (why.empty() ? "" : "; ") + lines[i];
        if (lines.empty())
            why = "it gave no reason";
        else
            why = why.empty() ? lines.back() : why + " (" + lines.back() + ")";
        j["error"] = "the board refused the file: " + why;
    }
    events_.publish("verdict", j);
    if (result.installed)
        publish_changed({}, read_back({}, {}), true);
    return json_response(status, j);
}

ApiResponse WebApi::snapshot(int output) {
    if (picture_dir_.empty())
        return json_response(404, error_json("pictures need the simulated board (--sim)"));
    const std::string file = output == 1 ? kPictureFile : kPictureFile2;
    snapshotting_ = true;
    SnapshotResult r;
    try {
        r = board_->snapshot(kPictureFile);
    } catch (...) {
        snapshotting_ = false;
        throw;
    }
    snapshotting_ = false;
    const std::string name = "output " + std::to_string(output);
    if (std::find(r.written.begin(), r.written.end(), file) != r.written.end()) {
        std::ifstream in(picture_dir_ / file, std::ios::binary);
        if (!in)
            return json_response(500, error_json("cannot read the board's picture " + file));
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {200, "image/png", std::move(png)};
    }
    for (const auto& [failed, why] : r.failed) {
        if (failed == file)
            return json_response(
                409, error_json("the board cannot write " + name + "'s picture: " + why));
    }
    if (!r.refused.empty())
        return json_response(409, error_json("the board takes no picture: " + r.refused));
    // The board names every file of a running output; output 1 always runs.
    if (output == 2)
        return json_response(404, error_json("output 2 shows no picture in this layout"));
    return json_response(502, error_json("the board wrote no picture and gave no reason"));
}

ApiResponse WebApi::run(const ApiRequest& r, std::string_view body) {
    switch (r.endpoint) {
    case Endpoint::Status:
        return json_response(200, status());
    case Endpoint::Settings:
        return json_response(200, settings(r.selection));
    case Endpoint::GetSetting: {
        std::optional<int> v = board_->get({r.setting}, r.selection).front();
        if (!v)
            throw BadReply(std::string(r.setting->name) + ": the board's reply does not fit");
        return json_response(200, {{"name", r.setting->name},
                                   {"channel", r.selection.channel},
                                   {"output", r.selection.output},
                                   {"value", setting_json(*board_, *r.setting, *v)}});
    }
    case Endpoint::PutSetting:
        return put_setting(r);
    case Endpoint::Actions: {
        ordered_json list = ordered_json::array();
        for (const Action& a : actions()) {
            ordered_json e = {{"name", a.name}, {"help", a.help}, {"scope", scope_name(a.scope)}};
            e["argument"] =
                a.argument ? ordered_json{{"min", a.min}, {"max", a.max}} : ordered_json();
            list.push_back(e);
        }
        return json_response(200, {{"actions", list}});
    }
    case Endpoint::Action: {
        Received rec = board_->run(*r.action, r.argument, r.selection);
        // A refused action may still have moved something: tabs follow the board.
        publish_changed(r.selection, read_back(r.selection, {}), true);
        ordered_json j = {{"action", r.action->name}, {"lines", rec.lines}};
        if (BoardControl::acknowledged(*r.action, rec))
            return json_response(200, j);
        j["error"] = "the board did not acknowledge it: " +
                     (rec.lines.empty() ? std::string("it gave no reason") : rec.lines.back());
        return json_response(422, j);
    }
    case Endpoint::Formats: {
        ordered_json list = ordered_json::array();
        for (const ModeRow& row : board_->mode_table())
            list.push_back(mode_row_json(row));
        return json_response(200, {{"formats", list}});
    }
    case Endpoint::Registers:
    case Endpoint::I2c: {
        RegisterAccess regs(board_->link());
        std::vector<int> values =
            r.endpoint == Endpoint::Registers ? regs.dump(r.bank) : regs.i2c_dump(*r.device);
        ordered_json list = ordered_json::array();
        for (int v : values)
            list.push_back(v >= 0 ? ordered_json(v) : ordered_json());
        ordered_json j = r.endpoint == Endpoint::Registers
                             ? ordered_json{{"bank", r.bank}}
                             : ordered_json{{"device", r.device->name}};
        j["registers"] = list;
        return json_response(200, j);
    }
    case Endpoint::Upload:
        return upload_file(*r.kind, body);
    case Endpoint::Snapshot:
        return snapshot(r.output);
    case Endpoint::Reconnect:
        return reconnect();
    case Endpoint::Preset:
        return json_response(200,
                             preset_json(*board_, save_preset(*board_, whole_board(), six_axis_)));
    case Endpoint::PresetDiff:
        return json_response(200,
                             {{"differences", differences_json(differences(*board_, *r.preset))}});
    case Endpoint::PresetLoad:
        return load_preset(*r.preset, r.force, "the preset");
    case Endpoint::Presets:
    case Endpoint::SavePreset:
    case Endpoint::GetPreset:
    case Endpoint::LoadPreset:
    case Endpoint::DeletePreset:
        return named_preset(r);
    case Endpoint::Reset:
        return reset(r);
    case Endpoint::GetSixAxis:
    case Endpoint::PutSixAxis:
        return six_axis(r);
    case Endpoint::Events:
        break;
    }
    return json_response(404, error_json("the event stream is served by the server"));
}

void WebApi::publish_everywhere() {
    for (int channel : {0, 1})
        for (int output : {1, 2})
            publish_changed({channel, output}, read_back({channel, output}, {}), true);
}

ApiResponse WebApi::load_preset(const Preset& preset, bool force, const std::string& from) {
    const std::string firmware = board_->version();
    if (from_other_firmware(preset, firmware) && !force) {
        ordered_json j =
            error_json(from + " was saved from firmware " + preset.firmware + ", the board runs " +
                       firmware + "; nothing was sent (?force=true loads it all the same)");
        j["firmware"] = {{"preset", preset.firmware}, {"board", firmware}};
        return json_response(409, j);
    }
    std::vector<std::string> problems;
    const std::vector<PresetStep> steps = plan_load(*board_, preset, problems);
    if (!problems.empty())
        return json_response(
            400, error_json(problems_text(
                     from + " cannot be loaded on this board; nothing was sent:", problems)));
    try {
        for (const PresetStep& step : steps)
            apply_step(*board_, step);
    } catch (...) {
        // What was sent so far is on the board: every tab is shown it.
        publish_everywhere();
        throw;
    }
    for (const auto& [channel, set] : preset.six_axis) {
        six_axis_[channel] = set;
        events_.publish("six-axis", six_axis_answer(channel));
    }
    const std::vector<PresetDifference> kept = differences(*board_, preset);
    publish_everywhere();
    ordered_json j = {{"steps", steps.size()},
                      {"settings", preset.values.size()},
                      {"kept-otherwise", differences_json(kept)}};
    if (kept.empty())
        return json_response(200, j);
    j["error"] =
        from + " was sent; the board kept " + std::to_string(kept.size()) + " settings otherwise";
    return json_response(409, j);
}

ApiResponse WebApi::reset(const ApiRequest& r) {
    std::vector<std::pair<const Setting*, int>> values;
    for (const Setting* s : r.reset)
        values.emplace_back(s, *s->default_value(r.selection.channel));
    ordered_json j = {{"channel", r.selection.channel}, {"output", r.selection.output}};
    int status = 200;
    try {
        set_verified(*board_, values, r.selection);
    } catch (const SettingKept& e) {
        status = 409;
        j["error"] = e.what();
    }
    std::vector<const Setting*> readable;
    for (const auto& [s, value] : values) {
        if (s->readable() && !s->read_clears)
            readable.push_back(s);
        else
            sent_[sent_key(*s, r.selection)] = value;
    }
    const std::vector<std::optional<int>> now = board_->get(readable, r.selection);
    ordered_json read = ordered_json::object();
    for (std::size_t i = 0; i < readable.size(); ++i)
        read[std::string(readable[i]->name)] =
            now[i] ? setting_json(*board_, *readable[i], *now[i]) : ordered_json();
    j["settings"] = read;
    // A setting that moves others (a layout: both channels' windows) is
    // shown everywhere, as a group is.
    const bool moves_others =
        std::any_of(std::begin(kMoves), std::end(kMoves),
                    [&](const Moves& m) { return m.setting == r.reset[0]->name; });
    if (r.setting != nullptr && !moves_others)
        publish_changed(r.selection, read_back(r.selection, {}), true);
    else
        publish_everywhere();
    return json_response(status, j);
}

ApiResponse WebApi::six_axis(const ApiRequest& r) {
    const int channel = r.selection.channel;
    if (r.endpoint == Endpoint::GetSixAxis)
        return json_response(200, six_axis_answer(channel));
    auto kept = six_axis_.find(channel);
    const SixAxisSet base = kept == six_axis_.end() ? SixAxisSet{} : kept->second;
    std::string why;
    const std::optional<SixAxisSet> set = parse_six_axis(r.six_axis, base, why);
    if (!set)
        return json_response(400, error_json("six-axis: " + why));
    send_long_frame(board_->link(), channel, six_axis_frame(*set, channel), "six-axis");
    six_axis_[channel] = *set;
    const ordered_json j = six_axis_answer(channel);
    events_.publish("six-axis", j);
    return json_response(200, j);
}

ordered_json WebApi::six_axis_answer(int channel) const {
    auto kept = six_axis_.find(channel);
    return {{"channel", channel},
            {"set", six_axis_json(kept == six_axis_.end() ? SixAxisSet{} : kept->second)},
            {"sent", kept != six_axis_.end()},
            {"kept-by-board", false}};
}

ApiResponse WebApi::named_preset(const ApiRequest& r) {
    if (presets_dir_.empty())
        return json_response(503, error_json("no place for named presets: neither "
                                             "XDG_DATA_HOME nor HOME is set"));
    const std::filesystem::path file = presets_dir_ / (r.preset_name + ".json");
    if (r.endpoint == Endpoint::Presets) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(presets_dir_, ec)) {
            const std::string name = entry.path().stem().string();
            if (entry.path().extension() == ".json" && valid_preset_name(name))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return json_response(200, {{"presets", names}});
    }
    if (r.endpoint == Endpoint::SavePreset) {
        const ordered_json document =
            preset_json(*board_, save_preset(*board_, whole_board(), six_axis_));
        std::error_code ec;
        std::filesystem::create_directories(presets_dir_, ec);
        if (ec)
            return json_response(
                500, error_json("cannot make " + presets_dir_.string() + ": " + ec.message()));
        if (auto why = write_whole_file(file, document.dump(2) + "\n"))
            return json_response(500, error_json(*why));
        return json_response(200, {{"name", r.preset_name}, {"saved", document["saved"]}});
    }
    if (r.endpoint == Endpoint::DeletePreset) {
        std::error_code ec;
        if (!std::filesystem::remove(file, ec))
            return ec ? json_response(
                            500, error_json("cannot remove " + file.string() + ": " + ec.message()))
                      : json_response(404, error_json("no preset named '" + r.preset_name + "'"));
        return json_response(200, {{"name", r.preset_name}, {"deleted", true}});
    }
    std::ifstream in(file);
    if (!in)
        return json_response(404, error_json("no preset named '" + r.preset_name + "'"));
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (r.endpoint == Endpoint::GetPreset && !document.is_discarded())
        return json_response(200, document);
    std::vector<std::string> problems;
    const std::optional<Preset> preset =
        document.is_discarded() ? std::nullopt : parse_preset(document, problems);
    if (!preset)
        return json_response(500, error_json(problems_text("the preset '" + r.preset_name +
                                                               "' is no preset this panel can load",
                                                           problems)));
    return load_preset(*preset, r.force, "the preset '" + r.preset_name + "'");
}

ApiResponse WebApi::lost_response() const {
    return json_response(503, {{"error", "the board is lost: " + *lost_}, {"board", "lost"}});
}

void WebApi::lose(const std::string& reason) {
    if (lost_)
        return;
    lost_ = reason;
    events_.publish("board", {{"state", "lost"}, {"reason", reason}});
    if (notice_)
        notice_("the board is lost: " + reason +
                "; the panel's Reconnect (POST /api/board/reconnect) opens it again");
}

ApiResponse WebApi::reconnect() {
    if (!reopen_)
        return json_response(503, {{"error", "this panel cannot open its board again"},
                                   {"board", lost_ ? "lost" : "ok"}});
    board_->link().observe_lines(nullptr);
    try {
        PanelBoard fresh = reopen_();
        board_ = fresh.control;
        picture_dir_ = std::move(fresh.picture_dir);
    } catch (const std::exception& e) {
        // The old connection is gone either way.
        lost_.reset();
        lose(std::string("the board could not be opened again: ") + e.what());
        return lost_response();
    }
    observe(*board_);
    lost_.reset();
    no_replies_ = 0;
    sent_.clear();
    six_axis_.clear();
    events_.publish("board", {{"state", "ok"}});
    if (notice_)
        notice_("the board is back");
    publish_changed({}, read_back({}, {}), true);
    return json_response(200, status());
}

ApiResponse WebApi::handle(const ApiRequest& r, std::string_view body) {
    // The list of actions is the command table's: it needs no board.
    if (r.endpoint == Endpoint::Actions)
        return run(r, body);
    BoardQueue::Turn turn(queue_, r.endpoint == Endpoint::Upload ? BoardQueue::Use::Upload
                                                                 : BoardQueue::Use::Request);
    if (!turn.taken())
        return busy_response();
    try {
        if (r.endpoint == Endpoint::Reconnect)
            return reconnect();
        if (lost_ && r.endpoint == Endpoint::Status)
            return json_response(200, {{"board", "lost"}, {"reason", *lost_}});
        if (lost_)
            return lost_response();
        ApiResponse answer = run(r, body);
        no_replies_ = 0;
        return answer;
    } catch (const BoardProgramEnded& e) {
        lose(e.what());
        return lost_response();
    } catch (const BadReply& e) {
        // The board answered, if not as it should.
        no_replies_ = 0;
        return json_response(502, error_json(e.what()));
    } catch (const NoReply& e) {
        if (++no_replies_ >= kNoRepliesLost) {
            lose("no reply from the board to " + std::to_string(kNoRepliesLost) +
                 " requests in a row");
            return lost_response();
        }
        return json_response(504, error_json(e.what()));
    } catch (const BoardRefused& e) {
        no_replies_ = 0;
        return json_response(502, error_json(e.what()));
    } catch (const DeviceError& e) {
        lose(std::string("the board's line hung up (") + e.what() + ")");
        return lost_response();
    } catch (const std::exception& e) {
        return json_response(500, error_json(e.what()));
    }
}

bool WebApi::uploading() const {
    return queue_.uploading();
}

void WebApi::abandon_uploads() {
    abandon_.store(true);
}

void WebApi::poll_lines() {
    BoardQueue::Turn turn(queue_, BoardQueue::Use::Request);
    if (!turn.taken() || lost_)
        return;
    try {
        while (board_->link().next_line(BoardLink::Clock::now() + std::chrono::milliseconds(1))) {
        }
    } catch (const BoardProgramEnded& e) {
        lose(e.what());
    } catch (const DeviceError& e) {
        lose(std::string("the board's line hung up (") + e.what() + ")");
    } catch (const std::exception&) {
        // Anything else fails the next request too, which reports it.
    }
}

} // namespace c812::host
