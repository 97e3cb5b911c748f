#include "web_api.h"

#include "board_report.h"
#include "register_access.h"
#include "setting_listing.h"
#include "setting_values.h"
#include "transport.h"

#include <algorithm>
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

// A bound in the setting's own unit (hundredths as decimals).
ordered_json natural(const Setting& s, int value) {
    return s.type == Type::Hundredths ? ordered_json(value / 100.0) : ordered_json(value);
}

} // namespace

std::string json_text(const ordered_json& j) {
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

ApiResponse busy_response() {
    return json_response(503, error_json("the board is busy with an upload; its progress is "
                                         "on the event stream"));
}

ApiResponse error_response(const ApiError& error) {
    ordered_json j = error_json(error.message);
    if (!error.range.empty())
        j["range"] = error.range;
    return json_response(error.status, j);
}

WebApi::WebApi(BoardControl& board, EventHub& events, std::filesystem::path picture_dir)
    : board_(board), events_(events), picture_dir_(std::move(picture_dir)) {
    board_.link().observe_lines([this](const std::string& line) {
        if (!line.empty() && !decode_reply(line))
            events_.publish("line", json_text({{"text", line}}));
    });
}

WebApi::~WebApi() {
    board_.link().observe_lines(nullptr);
}

ordered_json WebApi::status() {
    ordered_json j = status_json(board_.status());
    j["pictures"] = !picture_dir_.empty();
    return j;
}

ordered_json WebApi::settings(const Selection& selection) {
    const std::vector<std::optional<int>> values = listed_values(board_, selection);
    const std::span<const Setting> all = host::settings();
    ordered_json groups = ordered_json::array();
    for (const SettingGroup& group : setting_groups()) {
        ordered_json list = ordered_json::array();
        for (const Setting* setting : group.settings) {
            const Setting& s = *setting;
            ordered_json e = setting_entry_json(board_, s, selection,
                                                values[static_cast<std::size_t>(&s - all.data())]);
            e["help"] = s.help;
            e["min"] = natural(s, s.min);
            e["max"] = natural(s, s.max);
            e["read-only"] = !s.settable();
            e["readable"] = s.readable();
            e["read-clears"] = s.read_clears;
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
        std::optional<int> row = board_.find_format(r.format);
        if (!row)
            return json_response(400, error_json(std::string(s.name) + ": no format '" + r.format +
                                                 "' in the board's mode table (see /api/formats)"));
        value = *row;
    }
    board_.set({{&s, value}}, r.selection);
    ordered_json j = {
        {"name", s.name}, {"channel", r.selection.channel}, {"output", r.selection.output}};
    int status = 200;
    if (s.readable() && !s.read_clears) {
        std::optional<int> now = board_.get({&s}, r.selection).front();
        if (!now)
            throw NoReply(std::string(s.name) + ": the board's reply does not fit");
        j["value"] = setting_json(board_, s, *now);
        j["read-back"] = true;
        if (read_code(s, *now) != read_code(s, value)) {
            status = 409;
            j["error"] = std::string(s.name) + ": the board kept " + format_value(s, *now);
        }
    } else {
        j["value"] = setting_json(board_, s, value);
        j["read-back"] = false;
    }
    events_.publish("setting", json_text(j));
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
        events_.publish("progress", json_text({{"upload", kind.name},
                                               {"bytes-sent", p.bytes_sent},
                                               {"bytes-total", p.bytes_total},
                                               {"percent", percent}}));
    };
    UploadResult result =
        upload(board_.link(), kind, stream, progress, [this] { return abandon_.load(); });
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
        j["error"] = "the board refused the file: " + (result.board_lines.empty()
                                                           ? std::string("it gave no reason")
                                                           : result.board_lines.back());
    }
    events_.publish("verdict", json_text(j));
    return json_response(status, j);
}

ApiResponse WebApi::snapshot(int output) {
    if (picture_dir_.empty())
        return json_response(404, error_json("pictures need the simulated board (--sim)"));
    const std::string file = output == 1 ? kPictureFile : kPictureFile2;
    const SnapshotResult r = board_.snapshot(kPictureFile);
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
        std::optional<int> v = board_.get({r.setting}, r.selection).front();
        if (!v)
            throw NoReply(std::string(r.setting->name) + ": the board's reply does not fit");
        return json_response(200, {{"name", r.setting->name},
                                   {"channel", r.selection.channel},
                                   {"output", r.selection.output},
                                   {"value", setting_json(board_, *r.setting, *v)}});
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
        Received rec = board_.run(*r.action, r.argument, r.selection);
        ordered_json j = {{"action", r.action->name}, {"lines", rec.lines}};
        if (BoardControl::acknowledged(*r.action, rec))
            return json_response(200, j);
        j["error"] = "the board did not acknowledge it: " +
                     (rec.lines.empty() ? std::string("it gave no reason") : rec.lines.back());
        return json_response(422, j);
    }
    case Endpoint::Formats: {
        ordered_json list = ordered_json::array();
        for (const ModeRow& row : board_.mode_table())
            list.push_back(mode_row_json(row));
        return json_response(200, {{"formats", list}});
    }
    case Endpoint::Registers:
    case Endpoint::I2c: {
        RegisterAccess regs(board_.link());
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
    case Endpoint::Events:
        break;
    }
    return json_response(404, error_json("the event stream is served by the server"));
}

ApiResponse WebApi::handle(const ApiRequest& r, std::string_view body) {
    try {
        // The list of actions is the command table's: it needs no board.
        if (r.endpoint == Endpoint::Actions)
            return run(r, body);
        BoardQueue::Turn turn(queue_, r.endpoint == Endpoint::Upload ? BoardQueue::Use::Upload
                                                                     : BoardQueue::Use::Request);
        if (!turn.taken())
            return busy_response();
        return run(r, body);
    } catch (const BadReply& e) {
        return json_response(502, error_json(e.what()));
    } catch (const NoReply& e) {
        return json_response(504, error_json(e.what()));
    } catch (const BoardRefused& e) {
        return json_response(502, error_json(e.what()));
    } catch (const DeviceError& e) {
        return json_response(502, error_json(e.what()));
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
    if (!turn.taken())
        return;
    try {
        while (board_.link().next_line(BoardLink::Clock::now() + std::chrono::milliseconds(1))) {
        }
    } catch (const std::exception&) {
        // A line that failed now fails the next request, which reports it.
    }
}

} // namespace c812::host
