#include "web_request.h"

#include "board_report.h"
#include "core/link_format.h"
#include "setting_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace c812::host {
namespace {

using nlohmann::json;

struct Target {
    std::vector<std::string> segments; // after /api/
    std::map<std::string, std::string> query;
};

ApiError error(int status, std::string message, std::string range = {}) {
    return {status, std::move(message), std::move(range)};
}

std::variant<Target, ApiError> split_target(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    constexpr std::string_view kApi = "/api/";
    if (path.substr(0, kApi.size()) != kApi)
        return error(404, "no such page");
    Target t;
    for (std::string_view rest = path.substr(kApi.size());;) {
        std::size_t slash = rest.find('/');
        std::optional<std::string> segment = percent_decode(rest.substr(0, slash));
        if (!segment)
            return error(400, "the path has a broken %-escape");
        t.segments.push_back(*segment);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (path.size() == target.size())
        return t;
    for (std::string_view rest = target.substr(path.size() + 1); !rest.empty();) {
        std::size_t amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (item.empty())
            continue;
        std::size_t eq = item.find('=');
        std::optional<std::string> key = percent_decode(item.substr(0, eq));
        std::optional<std::string> value =
            percent_decode(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
        if (!key || !value)
            return error(400, "the query has a broken %-escape");
        if (!t.query.emplace(*key, *value).second)
            return error(400, "query parameter '" + *key + "' given twice");
    }
    return t;
}

// The number in text within lo..hi, or the error naming what it is.
std::variant<int, ApiError> bounded(std::string_view text, int lo, int hi,
                                    const std::string& what) {
    std::optional<long> v = parse_number(text);
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    if (!v || *v < lo || *v > hi)
        return error(400,
                     what + ": '" + std::string(text) + "' " +
                         (v ? "is out of range" : "is not a number") + " (" + range + ")",
                     range);
    return static_cast<int>(*v);
}

// channel and output from the query; nothing else is taken.
std::optional<ApiError> query_selection(const Target& t, Selection& selection, bool allowed) {
    for (const auto& [key, value] : t.query) {
        if (!allowed || (key != "channel" && key != "output"))
            return error(400, "unknown query parameter '" + key + "'");
        auto v = bounded(value, key == "channel" ? 0 : 1, key == "channel" ? 1 : 2, key);
        if (auto* e = std::get_if<ApiError>(&v))
            return *e;
        (key == "channel" ? selection.channel : selection.output) = std::get<int>(v);
    }
    return std::nullopt;
}

// A JSON value as the text the command table parses; a value it cannot be
// is a 400 with the range.
std::variant<std::string, ApiError> value_text(const json& v, const std::string& what,
                                               const std::string& range, std::string_view unit,
                                               bool hundredths) {
    std::string why;
    std::optional<std::string> text = json_value_text(v, what, range, unit, hundredths, why);
    if (!text)
        return error(400, why, range);
    return *text;
}

// The body's JSON object (an empty body is an empty one).
std::variant<json, ApiError> object_body(std::string_view body) {
    if (body.size() > kMaxJsonBody)
        return error(413, "the body is larger than " + std::to_string(kMaxJsonBody) + " bytes");
    // A key given twice would leave one of its values unseen.
    std::vector<std::set<std::string>> seen;
    std::string repeated;
    const json::parser_callback_t note_keys = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start)
            seen.emplace_back();
        else if (event == json::parse_event_t::object_end && !seen.empty())
            seen.pop_back();
        else if (event == json::parse_event_t::key && !seen.empty() &&
                 !seen.back().insert(parsed.get<std::string>()).second && repeated.empty())
            repeated = parsed.get<std::string>();
        return true;
    };
    json j = body.find_first_not_of(" \t\r\n") == std::string_view::npos
                 ? json::object()
                 : json::parse(body, note_keys, false);
    if (j.is_discarded())
        return error(400, "the body is not JSON");
    if (!repeated.empty())
        return error(400, "the body gives '" + repeated + "' more than once");
    if (!j.is_object())
        return error(400, "the body must be a JSON object");
    return j;
}

// The body's object with only the keys allowed; channel and output are
// read into selection.
std::variant<json, ApiError> json_body(std::string_view body,
                                       std::initializer_list<std::string_view> keys,
                                       Selection& selection) {
    auto parsed = object_body(body);
    if (auto* e = std::get_if<ApiError>(&parsed))
        return *e;
    json& j = std::get<json>(parsed);
    for (const auto& [key, value] : j.items()) {
        bool known = key == "channel" || key == "output";
        for (std::string_view k : keys)
            known = known || key == k;
        if (!known)
            return error(400, "unknown field '" + key + "'");
        if (key != "channel" && key != "output")
            continue;
        const long long lo = key == "channel" ? 0 : 1;
        const std::string range = std::to_string(lo) + ".." + std::to_string(lo + 1);
        if (!value.is_number_integer())
            return error(400, key + ": a whole number in " + range, range);
        // Compared as sent: an unsigned number beyond 63 bits is no negative one.
        const bool within =
            value.is_number_unsigned()
                ? value.get<std::uint64_t>() >= static_cast<std::uint64_t>(lo) &&
                      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(lo + 1)
                : value.get<long long>() >= lo && value.get<long long>() <= lo + 1;
        if (!within)
            return error(400, key + ": " + value.dump() + " is not in " + range, range);
        (key == "channel" ? selection.channel : selection.output) = value.get<int>();
    }
    return j;
}

std::optional<ApiError> parse_setting_value(const json& body, ApiRequest& r) {
    const Setting& s = *r.setting;
    if (!s.settable())
        return error(400, std::string(s.name) + " can only be read");
    if (!body.contains("value"))
        return error(400, "the body needs a \"value\"");
    auto text_or_error = value_text(body["value"], std::string(s.name), describe_range(s), s.unit,
                                    s.type == Type::Hundredths);
    if (auto* e = std::get_if<ApiError>(&text_or_error))
        return *e;
    const std::string& text = std::get<std::string>(text_or_error);
    if (s.type == Type::Format) {
        if (text.empty())
            return error(400, std::string(s.name) + ": a format name or row", describe_range(s));
        r.format = text;
        return std::nullopt;
    }
    std::string why;
    std::optional<int> v = parse_value(s, text, why);
    if (!v)
        return error(400, why, describe_range(s));
    r.value = *v;
    return std::nullopt;
}

std::optional<ApiError> parse_action(const json& body, ApiRequest& r) {
    const Action& a = *r.action;
    const std::string range = std::to_string(a.min) + ".." + std::to_string(a.max);
    if (!body.contains("argument")) {
        if (a.argument)
            return error(400, std::string(a.name) + " takes an argument (" + range + ")", range);
        return std::nullopt;
    }
    if (!a.argument)
        return error(400, std::string(a.name) + " takes no argument");
    const json& v = body["argument"];
    if (!v.is_number() && !v.is_string())
        return error(400, std::string(a.name) + ": the argument is a whole number in " + range,
                     range);
    auto text = value_text(v, std::string(a.name), range, {}, false);
    if (auto* e = std::get_if<ApiError>(&text))
        return *e;
    auto n = bounded(std::get<std::string>(text), a.min, a.max, std::string(a.name));
    if (auto* e = std::get_if<ApiError>(&n))
        return *e;
    r.argument = std::get<int>(n);
    return std::nullopt;
}

std::optional<ApiError> preset_name(const std::string& name, ApiRequest& r) {
    if (!valid_preset_name(name))
        return error(400, "a preset's name is 1 to 64 letters, digits, '.', '_' or '-', not "
                          "starting with '.'");
    r.preset_name = name;
    return std::nullopt;
}

// A reset of one setting (settings/NAME/reset) or of a group or all.
std::variant<ApiRequest, ApiError> reset_request(const Target& t, std::string_view body,
                                                 ApiRequest& r) {
    const bool one = t.segments.size() == 3;
    if (one && t.segments[2] != "reset")
        return error(404, "no such endpoint (settings/NAME/reset)");
    auto parsed =
        one ? json_body(body, {}, r.selection) : json_body(body, {"group", "all"}, r.selection);
    if (auto* e = std::get_if<ApiError>(&parsed))
        return *e;
    const json& j = std::get<json>(parsed);
    if (one) {
        const std::string& name = t.segments[1];
        r.setting = find_setting(name);
        if (r.setting == nullptr)
            return error(404, "unknown setting '" + name + "'");
        if (!r.setting->settable())
            return error(400, name + " can only be read");
        if (!r.setting->has_default)
            return error(400, name + " has no default: the input or the board decides it");
        r.reset.push_back(r.setting);
        return r;
    }
    const bool all = j.contains("all");
    if (all == j.contains("group"))
        return error(400, "the body needs \"group\" (channel, output or board) or "
                          "\"all\": true");
    if (all && j["all"] != true)
        return error(400, "\"all\" is true or not given");
    const std::string group = all || !j["group"].is_string() ? "" : j["group"].get<std::string>();
    if (!all && group != "channel" && group != "output" && group != "board")
        return error(400, "group: channel, output or board");
    for (const Setting& s : host::settings())
        if ((all || scope_name(s.scope) == group) && s.settable() && s.has_default)
            r.reset.push_back(&s);
    if (r.reset.empty())
        return error(400, "no setting of the " + group + " group has a default");
    return r;
}

// Every endpoint by the shape of its path (first segment, number of
// segments) and its method; the names in a path are checked later.
struct Route {
    std::string_view head;
    std::size_t segments;
    std::string_view method;
    Endpoint endpoint;
};
constexpr Route kRoutes[] = {
    {"status", 1, "GET", Endpoint::Status},
    {"settings", 1, "GET", Endpoint::Settings},
    {"settings", 2, "GET", Endpoint::GetSetting},
    {"settings", 2, "PUT", Endpoint::PutSetting},
    {"actions", 1, "GET", Endpoint::Actions},
    {"actions", 2, "POST", Endpoint::Action},
    {"formats", 1, "GET", Endpoint::Formats},
    {"registers", 2, "GET", Endpoint::Registers},
    {"i2c", 2, "GET", Endpoint::I2c},
    {"upload", 2, "POST", Endpoint::Upload},
    {"events", 1, "GET", Endpoint::Events},
    {"snapshot", 2, "GET", Endpoint::Snapshot},
    {"board", 2, "POST", Endpoint::Reconnect},
    {"preset", 1, "GET", Endpoint::Preset},
    {"preset", 2, "POST", Endpoint::PresetLoad}, // or PresetDiff, by its name
    {"presets", 1, "GET", Endpoint::Presets},
    {"presets", 2, "GET", Endpoint::GetPreset},
    {"presets", 2, "PUT", Endpoint::SavePreset},
    {"presets", 3, "POST", Endpoint::LoadPreset},
    {"presets", 2, "DELETE", Endpoint::DeletePreset},
    {"reset", 1, "POST", Endpoint::Reset},
    {"settings", 3, "POST", Endpoint::Reset},
    {"six-axis", 1, "GET", Endpoint::GetSixAxis},
    {"six-axis", 1, "PUT", Endpoint::PutSixAxis},
};

// HEAD is answered as GET, without the body.
std::variant<Endpoint, ApiError> route(std::string_view method, const Target& t) {
    const std::string_view as = method == "HEAD" ? "GET" : method;
    std::string taken;
    std::string allow;
    for (const Route& r : kRoutes) {
        if (r.head != t.segments[0] || r.segments != t.segments.size())
            continue;
        if (r.method == as)
            return r.endpoint;
        taken += (taken.empty() ? "" : ", ") + std::string(r.method);
        allow += (allow.empty() ? "" : ", ") + std::string(r.method) +
                 (r.method == "GET" ? ", HEAD" : "");
    }
    if (taken.empty())
        return error(404, "no such endpoint");
    ApiError e = error(405, std::string(method) + " is not taken here (only " + taken + ")");
    e.allow = allow;
    return e;
}

std::variant<ApiRequest, ApiError> get_request(const Target& t, Endpoint endpoint) {
    ApiRequest r;
    r.endpoint = endpoint;
    const bool selectable = endpoint == Endpoint::Settings || endpoint == Endpoint::GetSetting ||
                            endpoint == Endpoint::GetSixAxis;
    if (auto e = query_selection(t, r.selection, selectable))
        return *e;
    const std::string& name = t.segments.back();
    switch (endpoint) {
    case Endpoint::GetSetting:
        r.setting = find_setting(name);
        if (r.setting == nullptr)
            return error(404, "unknown setting '" + name + "'");
        if (!r.setting->readable())
            return error(400, name + ": the board cannot report this setting");
        return r;
    case Endpoint::Registers: {
        auto bank = bounded(name, 0, kConsoleBanks - 1, "bank");
        if (auto* e = std::get_if<ApiError>(&bank))
            return *e;
        r.bank = std::get<int>(bank);
        return r;
    }
    case Endpoint::I2c:
        r.device = find_i2c_device(name);
        if (r.device == nullptr) {
            std::string names;
            for (const I2cDevice& d : i2c_devices())
                names += (names.empty() ? "" : ", ") + std::string(d.name);
            return error(404, "unknown device '" + name + "' (" + names + ")");
        }
        return r;
    case Endpoint::Snapshot:
        if (name != "1.png" && name != "2.png")
            return error(404, "pictures are 1.png and 2.png");
        r.output = name[0] - '0';
        return r;
    case Endpoint::GetPreset:
        if (auto e = preset_name(name, r))
            return *e;
        return r;
    default:
        return r;
    }
}

std::variant<ApiRequest, ApiError> change_request(const Target& t, Endpoint endpoint,
                                                  std::string_view body) {
    ApiRequest r;
    r.endpoint = endpoint;
    const std::string name = t.segments.size() > 1 ? t.segments[1] : "";
    const bool forcible =
        endpoint == Endpoint::LoadPreset || (endpoint == Endpoint::PresetLoad && name == "load");
    for (const auto& [key, value] : t.query) {
        if (!forcible || key != "force")
            return error(400, "unknown query parameter '" + key + "'");
        if (value != "true")
            return error(400, "force: true or not given");
        r.force = true;
    }
    if (endpoint == Endpoint::PutSetting) {
        r.setting = find_setting(name);
        if (r.setting == nullptr)
            return error(404, "unknown setting '" + name + "'");
        auto j = json_body(body, {"value"}, r.selection);
        if (auto* e = std::get_if<ApiError>(&j))
            return *e;
        if (auto e = parse_setting_value(std::get<json>(j), r))
            return *e;
        return r;
    }
    if (endpoint == Endpoint::Action) {
        r.action = find_action(name);
        if (r.action == nullptr)
            return error(404, "unknown action '" + name + "'");
        auto j = json_body(body, {"argument"}, r.selection);
        if (auto* e = std::get_if<ApiError>(&j))
            return *e;
        if (auto e = parse_action(std::get<json>(j), r))
            return *e;
        return r;
    }
    if (endpoint == Endpoint::PresetLoad) {
        if (name != "load" && name != "diff")
            return error(404, "no such endpoint (preset/load or preset/diff)");
        r.endpoint = name == "load" ? Endpoint::PresetLoad : Endpoint::PresetDiff;
        auto j = object_body(body);
        if (auto* e = std::get_if<ApiError>(&j))
            return *e;
        std::vector<std::string> problems;
        r.preset = parse_preset(std::get<json>(j), problems);
        if (!r.preset)
            return error(
                400, problems_text("no preset this panel can load; nothing was sent:", problems));
        return r;
    }
    if (endpoint == Endpoint::SavePreset || endpoint == Endpoint::LoadPreset ||
        endpoint == Endpoint::DeletePreset) {
        if (endpoint == Endpoint::LoadPreset && t.segments[2] != "load")
            return error(404, "no such endpoint (presets/NAME/load)");
        if (auto e = preset_name(name, r))
            return *e;
        if (endpoint == Endpoint::DeletePreset)
            return r;
        auto j = json_body(body, {}, r.selection);
        if (auto* e = std::get_if<ApiError>(&j))
            return *e;
        return r;
    }
    if (endpoint == Endpoint::Reset)
        return reset_request(t, body, r);
    if (endpoint == Endpoint::PutSixAxis) {
        auto j = json_body(body, {"set"}, r.selection);
        if (auto* e = std::get_if<ApiError>(&j))
            return *e;
        const json& given = std::get<json>(j);
        if (!given.contains("set") || !given["set"].is_object())
            return error(400, "the body needs a \"set\": the six-axis set as an object");
        std::string why;
        if (!parse_six_axis(given["set"], SixAxisSet{}, why))
            return error(400, "six-axis: " + why);
        r.six_axis = given["set"];
        return r;
    }
    if (endpoint == Endpoint::Reconnect) {
        if (name != "reconnect")
            return error(404, "no such endpoint");
        auto j = json_body(body, {}, r.selection);
        if (auto* e = std::get_if<ApiError>(&j))
            return *e;
        return r;
    }
    r.kind = find_upload_kind(name);
    if (r.kind == nullptr)
        return error(404, "unknown upload '" + name + "' (program, table or gpio)");
    return r;
}

// The target split and its endpoint found.
std::variant<std::pair<Target, Endpoint>, ApiError> resolve(std::string_view method,
                                                            std::string_view target) {
    auto t = split_target(target);
    if (auto* e = std::get_if<ApiError>(&t))
        return *e;
    auto endpoint = route(method, std::get<Target>(t));
    if (auto* e = std::get_if<ApiError>(&endpoint))
        return *e;
    return std::pair{std::move(std::get<Target>(t)), std::get<Endpoint>(endpoint)};
}

} // namespace

bool valid_preset_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = link::hex_digit(text[i + 1]);
        int lo = link::hex_digit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::variant<BodyKind, ApiError> body_kind(std::string_view method, std::string_view target) {
    auto resolved = resolve(method, target);
    if (auto* e = std::get_if<ApiError>(&resolved))
        return *e;
    switch (std::get<0>(resolved).second) {
    case Endpoint::PutSetting:
    case Endpoint::Action:
    case Endpoint::Reconnect:
    case Endpoint::PresetLoad:
    case Endpoint::SavePreset:
    case Endpoint::LoadPreset:
    case Endpoint::Reset:
    case Endpoint::PutSixAxis:
        return BodyKind::Json;
    case Endpoint::Upload:
        return BodyKind::Upload;
    default:
        return BodyKind::None;
    }
}

std::variant<ApiRequest, ApiError> parse_request(std::string_view method, std::string_view target,
                                                 std::string_view body) {
    auto resolved = resolve(method, target);
    if (auto* e = std::get_if<ApiError>(&resolved))
        return *e;
    const auto& [parsed, endpoint] = std::get<0>(resolved);
    if (method == "GET" || method == "HEAD")
        return get_request(parsed, endpoint);
    return change_request(parsed, endpoint, body);
}

} // namespace c812::host
