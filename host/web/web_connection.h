// The bytes of one connection framed into requests, each head checked
// before its body is read. Every byte belongs to one request: a body is
// read only after its head passed the checks; a request refused before its
// body ends the connection when it announced one, so that body is never
// framed as a request; pipelined requests come out one at a time, in order.
// Nothing here does I/O: the server feeds what it read and writes what
// comes out.
#pragma once

#include "web_guard.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace c812::host {

// A request's head: at most this many bytes and header fields.
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxHeaderFields = 100;

using HeadCheck = std::function<std::optional<ApiResponse>(const RequestHead&)>;

class RequestReader {
  public:
    RequestReader(HeadCheck check, std::string local_address);

    struct Step {
        enum class Kind : std::uint8_t {
            More,     // nothing until more bytes come
            Continue, // the client waits for "100 Continue" before the body
            Request,  // a whole request that passed the checks
            Answer,   // answered without a body read: a refusal, a page file
        };
        Kind kind = Kind::More;
        RequestHead head; // of Request and Answer (empty for a broken head)
        std::string body;
        ApiResponse answer; // of Answer
        bool close = false; // of Request and Answer: the connection ends after the answer
    };

    void add(std::string_view bytes);
    // The next step; after one that closes, More for good.
    Step next();
    // The length of a body being read (its head passed the checks).
    std::optional<std::uint64_t> body_under_way() const;

  private:
    Step answer(ApiResponse answer, bool close);

    HeadCheck check_;
    std::string local_;
    std::string pending_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    RequestHead head_;
    bool continued_ = false;
    bool closed_ = false;
};

// The answer as bytes on the wire, with the panel's fixed headers; a HEAD's
// answer without its body.
std::string answer_text(const ApiResponse& answer, bool head_only, bool close);
// The fixed headers of every answer, each line ending in CR LF.
std::string_view fixed_headers();

} // namespace c812::host
