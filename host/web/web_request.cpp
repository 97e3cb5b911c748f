#include "web_request.h"

#include "board_report.h"
#include "core/link_format.h"
#include "setting_values.h"

#include <nlohmann/json.hpp>

#include <map>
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
        return error(400, what + ": '" + std::string(text) + "' is not in " + range, range);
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

// The body's object with only the keys allowed; channel and output are
// read into selection.
std::variant<json, ApiError> json_body(std::string_view body,
                                       std::initializer_list<std::string_view> keys,
                                       Selection& selection) {
    if (body.size() > kMaxJsonBody)
        return error(413, "the body is larger than " + std::to_string(kMaxJsonBody) + " bytes");
    json j = body.find_first_not_of(" \t\r\n") == std::string_view::npos
                 ? json::object()
                 : json::parse(body, nullptr, false);
    if (j.is_discarded())
        return error(400, "the body is not JSON");
    if (!j.is_object())
        return error(400, "the body must be a JSON object");
    for (const auto& [key, value] : j.items()) {
        bool known = key == "channel" || key == "output";
        for (std::string_view k : keys)
            known = known || key == k;
        if (!known)
            return error(400, "unknown field '" + key + "'");
        if (key != "channel" && key != "output")
            continue;
        if (!value.is_number_integer())
            return error(400, key + ": a whole number");
        const long long lo = key == "channel" ? 0 : 1;
        const long long n = value.get<long long>();
        if (n < lo || n > lo + 1) {
            const std::string range = std::to_string(lo) + ".." + std::to_string(lo + 1);
            return error(400, key + ": " + std::to_string(n) + " is not in " + range, range);
        }
        (key == "channel" ? selection.channel : selection.output) = static_cast<int>(n);
    }
    return j;
}

std::optional<ApiError> parse_setting_value(const json& body, ApiRequest& r) {
    const Setting& s = *r.setting;
    if (!s.settable())
        return error(400, std::string(s.name) + " can only be read");
    if (!body.contains("value"))
        return error(400, "the body needs a \"value\"");
    std::optional<std::string> text = json_value_text(body["value"]);
    if (!text)
        return error(400, "value: a number, a name or true/false", describe_range(s));
    if (s.type == Type::Format) {
        if (text->empty())
            return error(400, std::string(s.name) + ": a format name or row", describe_range(s));
        r.format = *text;
        return std::nullopt;
    }
    std::string why;
    std::optional<int> v = parse_value(s, *text, why);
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
    std::optional<std::string> text = v.is_boolean() ? std::nullopt : json_value_text(v);
    if (!text)
        return error(400, "argument: a whole number", range);
    auto n = bounded(*text, a.min, a.max, std::string(a.name));
    if (auto* e = std::get_if<ApiError>(&n))
        return *e;
    r.argument = std::get<int>(n);
    return std::nullopt;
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
};

// HEAD is answered as GET, without the body.
std::variant<Endpoint, ApiError> route(std::string_view method, const Target& t) {
    const std::string_view as = method == "HEAD" ? "GET" : method;
    std::string taken;
    for (const Route& r : kRoutes) {
        if (r.head != t.segments[0] || r.segments != t.segments.size())
            continue;
        if (r.method == as)
            return r.endpoint;
        taken += (taken.empty() ? "" : ", ") + std::string(r.method);
    }
    if (taken.empty())
        return error(404, "no such endpoint");
    return error(405, std::string(method) + " is not taken here (only " + taken + ")");
}

std::variant<ApiRequest, ApiError> get_request(const Target& t, Endpoint endpoint) {
    ApiRequest r;
    r.endpoint = endpoint;
    const bool selectable = endpoint == Endpoint::Settings || endpoint == Endpoint::GetSetting;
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
    default:
        return r;
    }
}

std::variant<ApiRequest, ApiError> change_request(const Target& t, Endpoint endpoint,
                                                  std::string_view body) {
    ApiRequest r;
    r.endpoint = endpoint;
    if (!t.query.empty())
        return error(400, "unknown query parameter '" + t.query.begin()->first + "'");
    const std::string& name = t.segments[1];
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
