#include "web_guard.h"

#include "web_assets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>

namespace c812::host {
namespace {

// Compares without stopping at the first difference, so the time taken
// tells nothing about the token.
bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "type/subtype" without parameters, in lower case.
std::string media_type(std::string_view header) {
    return lower(trimmed(header.substr(0, header.find(';'))));
}

ApiResponse refusal(int status, std::string message, std::string allow = {}) {
    return error_response({status, std::move(message), {}, std::move(allow)});
}

// Fields that decide a check: a second one could tell another reader of
// the request something else than the check saw.
constexpr std::string_view kSingleFields[] = {"Host", "Origin", "Content-Length", "Authorization"};

} // namespace

std::string RequestHead::field(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : fields) {
        if (lower(key) == wanted)
            return value;
    }
    return {};
}

std::size_t RequestHead::count(std::string_view name) const {
    const std::string wanted = lower(name);
    return static_cast<std::size_t>(std::count_if(
        fields.begin(), fields.end(), [&](const auto& f) { return lower(f.first) == wanted; }));
}

std::string host_port(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string unmapped(const std::string& address) {
    constexpr std::string_view kMapped = "::ffff:";
    in_addr v4{};
    if (lower(address).rfind(kMapped, 0) == 0 &&
        inet_pton(AF_INET, address.c_str() + kMapped.size(), &v4) == 1)
        return address.substr(kMapped.size());
    return address;
}

bool is_loopback(std::string_view host) {
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, std::string(host).c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

RequestGuard::RequestGuard(GuardConfig config, std::function<bool()> uploading)
    : config_(std::move(config)), uploading_(std::move(uploading)) {}

bool RequestGuard::host_allowed(const RequestHead& head) const {
    const std::string host = lower(head.field("Host"));
    if (host.empty())
        return false;
    const int port = config_.port;
    const std::string local = unmapped(head.local_address);
    std::vector<std::string> names = {
        lower(config_.address_text), lower(host_port(config_.host, port)),
        lower(host_port(head.local_address, port)), lower(host_port(local, port))};
    if (is_loopback(local))
        names.push_back(host_port("localhost", port));
    if (port == 80) {
        names.push_back(lower(config_.host));
        names.push_back(lower(local));
    }
    return std::find(names.begin(), names.end(), host) != names.end();
}

// A page elsewhere may not drive the board through the operator's browser.
bool RequestGuard::same_origin(const RequestHead& head) const {
    if (head.count("Origin") != 0 &&
        lower(head.field("Origin")) != "http://" + lower(head.field("Host")))
        return false;
    if (head.count("Sec-Fetch-Site") != 0) {
        const std::string site = lower(trimmed(head.field("Sec-Fetch-Site")));
        return site == "same-origin" || site == "none";
    }
    return true;
}

// "Bearer TOKEN", the scheme in any case.
bool RequestGuard::token_ok(const RequestHead& head) const {
    const std::string auth = head.field("Authorization");
    const std::size_t space = auth.find(' ');
    if (space == std::string::npos || lower(auth.substr(0, space)) != "bearer")
        return false;
    return same_secret(trimmed(std::string_view(auth).substr(space + 1)), config_.token);
}

std::optional<ApiResponse> RequestGuard::check(const RequestHead& head) const {
    for (std::string_view name : kSingleFields) {
        if (head.count(name) > 1)
            return refusal(400, "the request has more than one " + std::string(name) + " header");
    }
    if (!host_allowed(head))
        return refusal(403, "the Host header names another address than the panel's");
    const bool reads = head.method == "GET" || head.method == "HEAD";
    const bool bodiless = reads || head.method == "DELETE";
    if (!bodiless && head.method != "PUT" && head.method != "POST")
        return refusal(405, head.method + " is not taken here", "GET, HEAD, PUT, POST, DELETE");
    const std::uint64_t length = head.content_length.value_or(0);
    if (bodiless && (head.chunked || length != 0))
        return refusal(400, head.method + " takes no body");
    std::string_view target = head.target;
    std::string_view path = target.substr(0, target.find('?'));
    if (path.substr(0, 5) != "/api/") {
        // The page's own files: public, unchanging, free of board data.
        std::optional<WebAsset> asset = find_web_asset(path);
        if (!asset)
            return refusal(404, "no such page");
        if (!reads)
            return refusal(405, "the page is only read", "GET, HEAD");
        return ApiResponse{200, std::string(asset->content_type), std::string(asset->body), {}};
    }
    if (!config_.token.empty() && !token_ok(head))
        return ApiResponse{401,
                           "application/json",
                           refusal(401, "this panel needs the token it printed at start "
                                        "(Authorization: Bearer TOKEN)")
                               .body,
                           {{"WWW-Authenticate", "Bearer"}}};
    if (!same_origin(head))
        return refusal(403, "requests from another origin are refused");
    const auto kind_or_error = body_kind(head.method, head.target);
    if (const ApiError* e = std::get_if<ApiError>(&kind_or_error))
        return error_response(*e);
    const BodyKind kind = std::get<BodyKind>(kind_or_error);
    if (kind == BodyKind::None)
        return std::nullopt;
    const char* wanted = kind == BodyKind::Upload ? "application/octet-stream" : "application/json";
    if (media_type(head.field("Content-Type")) != wanted)
        return refusal(415, std::string("the body must be sent as ") + wanted);
    if (head.chunked || !head.content_length)
        return refusal(411, "a body needs its Content-Length (0 for an empty one)");
    const std::size_t limit = kind == BodyKind::Upload ? kMaxUploadSize : kMaxJsonBody;
    if (length > limit)
        return refusal(413, "the body is larger than " + std::to_string(limit) + " bytes");
    // Known before up to 64 MiB are read for nothing.
    if (kind == BodyKind::Upload && uploading_())
        return busy_response();
    return std::nullopt;
}

} // namespace c812::host
