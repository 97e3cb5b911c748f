// The checks every request of the panel passes before its body is read:
// one Host, Origin, Content-Length and Authorization each; the Host names
// the served address; a method the server takes; the token away from
// loopback; no request from another origin; a body of the type, length and
// bound its endpoint takes. The page's own files are answered here.
#pragma once

#include "web_api.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace c812::host {

// A request's first line and header fields, as framed from the connection.
struct RequestHead {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields; // in the order sent
    std::optional<std::uint64_t> content_length;
    bool chunked = false;      // a Transfer-Encoding was given
    std::string local_address; // where the connection arrived

    // The first field of that name, in any case; empty when there is none.
    std::string field(std::string_view name) const;
    std::size_t count(std::string_view name) const;
};

// Where the panel listens, and the token it asks for (empty on loopback).
struct GuardConfig {
    std::string address_text; // --http as given
    std::string host;
    int port = 0;
    std::string token;
};

class RequestGuard {
  public:
    // uploading: an upload holds the board or waits for it, so that a second
    // is refused before its body is read.
    RequestGuard(GuardConfig config, std::function<bool()> uploading);
    // The answer a request gets before its body (a refusal, or a page
    // file); nothing when its body is to be read and the request served.
    std::optional<ApiResponse> check(const RequestHead& head) const;

  private:
    bool host_allowed(const RequestHead& head) const;
    bool same_origin(const RequestHead& head) const;
    bool token_ok(const RequestHead& head) const;

    GuardConfig config_;
    std::function<bool()> uploading_;
};

std::string host_port(const std::string& host, int port);
// A dual-stack socket names an IPv4 peer's connection by its mapped form
// (::ffff:127.0.0.1); the browser names it by the IPv4 address.
std::string unmapped(const std::string& address);
bool is_loopback(std::string_view host);

} // namespace c812::host
