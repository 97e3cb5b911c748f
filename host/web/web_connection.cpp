#include "web_connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <limits>

namespace c812::host {
namespace {

namespace http = boost::beast::http;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

} // namespace

RequestReader::RequestReader(HeadCheck check, std::string local_address)
    : check_(std::move(check)), local_(std::move(local_address)) {}

void RequestReader::add(std::string_view bytes) {
    if (!closed_)
        pending_.append(bytes);
}

std::optional<std::uint64_t> RequestReader::body_under_way() const {
    if (!parser_ || !parser_->is_header_done() || parser_->is_done())
        return std::nullopt;
    return head_.content_length.value_or(0);
}

RequestReader::Step RequestReader::answer(ApiResponse answer, bool close) {
    Step s;
    s.kind = Step::Kind::Answer;
    s.head = std::move(head_);
    s.answer = std::move(answer);
    s.close = close;
    closed_ = close;
    if (close)
        pending_.clear();
    parser_.reset();
    return s;
}

RequestReader::Step RequestReader::next() {
    if (closed_)
        return {};
    if (!parser_) {
        parser_.emplace();
        parser_->header_limit(kMaxHeadBytes);
        // The checks bound every body before it is read.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        head_ = {};
        continued_ = false;
    }
    auto feed = [this] {
        boost::beast::error_code ec;
        const std::size_t used =
            parser_->put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
        pending_.erase(0, used);
        return ec == http::error::need_more ? boost::beast::error_code() : ec;
    };
    if (!parser_->is_header_done()) {
        // The parser sees a head whole (or over its bound), so that where
        // the reads ended never changes what a broken head is answered.
        const bool whole = pending_.find("\r\n\r\n") != std::string::npos ||
                           pending_.find("\n\n") != std::string::npos ||
                           pending_.size() > kMaxHeadBytes;
        if (!whole)
            return {};
        if (const auto ec = feed()) {
            if (ec == http::error::header_limit)
                return answer(error_response({431, "the request's head is larger than " +
                                                       std::to_string(kMaxHeadBytes) + " bytes"}),
                              true);
            return answer(error_response({400, "the request is not well-formed HTTP"}), true);
        }
        if (!parser_->is_header_done())
            return {};
        const auto& message = parser_->get();
        head_.method = std::string(message.method_string());
        head_.target = std::string(message.target());
        for (const auto& f : message)
            head_.fields.emplace_back(std::string(f.name_string()), std::string(f.value()));
        if (parser_->content_length())
            head_.content_length = *parser_->content_length();
        head_.chunked = head_.count("Transfer-Encoding") != 0;
        head_.local_address = local_;
        if (head_.fields.size() > kMaxHeaderFields)
            return answer(
                error_response({431, "the request has more than " +
                                         std::to_string(kMaxHeaderFields) + " header fields"}),
                true);
        if (std::optional<ApiResponse> refused = check_(head_)) {
            const bool body = head_.chunked || head_.content_length.value_or(0) != 0;
            return answer(std::move(*refused), body || !message.keep_alive());
        }
    }
    if (!parser_->is_done()) {
        if (!continued_ && lower(head_.field("Expect")) == "100-continue") {
            continued_ = true;
            Step s;
            s.kind = Step::Kind::Continue;
            return s;
        }
        if (pending_.empty())
            return {};
        if (feed())
            return answer(error_response({400, "the request's body is not well-formed"}), true);
        if (!parser_->is_done())
            return {};
    }
    Step s;
    s.kind = Step::Kind::Request;
    s.close = !parser_->get().keep_alive();
    s.body = std::move(parser_->get().body());
    s.head = std::move(head_);
    parser_.reset();
    closed_ = s.close;
    if (closed_)
        pending_.clear();
    return s;
}

std::string_view fixed_headers() {
    return "Cache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "X-Frame-Options: DENY\r\n"
           "Referrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'self'; img-src 'self' blob:; "
           "frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n";
}

std::string answer_text(const ApiResponse& answer, bool head_only, bool close) {
    std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                       std::string(http::obsolete_reason(
                           http::int_to_status(static_cast<unsigned>(answer.status)))) +
                       "\r\n";
    text += fixed_headers();
    text += "Content-Type: " + answer.content_type + "\r\n";
    for (const auto& [name, value] : answer.headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    if (close)
        text += "Connection: close\r\n";
    text += "\r\n";
    if (!head_only)
        text += answer.body;
    return text;
}

} // namespace c812::host
