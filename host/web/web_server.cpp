#include "web_server.h"

#include "setting_values.h"
#include "transport.h"
#include "web_api.h"
#include "web_assets.h"
#include "web_events.h"
#include "web_request.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace c812::host {
namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

// Event streams open at once (each holds a worker), and the workers in all.
constexpr int kMaxStreams = 8;
constexpr std::size_t kWorkers = 32;
// A stream says it is alive this often, so a closed tab is noticed.
constexpr std::chrono::seconds kStreamIdle{10};
// How often lines the board printed on its own are fetched for the log.
constexpr std::chrono::milliseconds kLinePoll{200};
// The access token away from loopback: 256 bits from the kernel.
constexpr std::size_t kTokenBytes = 32;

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

// "type/subtype" without parameters, in lower case.
std::string media_type(std::string_view header) {
    std::string_view type = header.substr(0, header.find(';'));
    std::size_t first = type.find_first_not_of(" \t");
    std::size_t last = type.find_last_not_of(" \t");
    return first == std::string_view::npos ? "" : lower(type.substr(first, last - first + 1));
}

std::string host_port(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// A dual-stack socket names an IPv4 peer's connection by its mapped form
// (::ffff:127.0.0.1); the browser names it by the IPv4 address.
std::string unmapped(const std::string& address) {
    constexpr std::string_view kMapped = "::ffff:";
    in_addr v4{};
    if (lower(address).rfind(kMapped, 0) == 0 &&
        inet_pton(AF_INET, address.c_str() + kMapped.size(), &v4) == 1)
        return address.substr(kMapped.size());
    return address;
}

// The request's Content-Length: nothing without one, -1 when it is not
// plain decimal digits (the library would read "20000x" as 20000), and a
// length beyond every bound as such.
std::optional<long long> content_length(const Request& req) {
    if (!req.has_header("Content-Length"))
        return std::nullopt;
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    constexpr std::size_t kDigits = 12;
    return text.size() - first > kDigits ? 1'000'000'000'000LL : std::stoll(text);
}

void send(Response& res, ApiResponse answer) {
    res.status = answer.status;
    res.set_content(std::move(answer.body), answer.content_type.c_str());
}

void refuse(Response& res, int status, const std::string& message) {
    send(res, error_response({status, message, {}}));
}

} // namespace

std::optional<HttpAddress> parse_http_address(std::string_view text, std::string& error) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "--http: '" + std::string(text) + "' is no ADDR:PORT";
        return std::nullopt;
    }
    std::string host(text.substr(0, colon));
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            error = "--http: '" + std::string(text) + "' has a broken [IPv6] address";
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    }
    std::optional<long> port = parse_number(text.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) {
        error = "--http: port '" + std::string(text.substr(colon + 1)) + "' is not in 0..65535";
        return std::nullopt;
    }
    return HttpAddress{host, static_cast<int>(*port), std::string(text)};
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

struct WebServer::Impl {
    Impl(BoardControl& board, std::filesystem::path picture_dir, HttpAddress where)
        : address(std::move(where)), api(board, events, std::move(picture_dir)) {
        if (!is_loopback(address.host))
            token = random_hex(kTokenBytes);
        server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
        // A small answer would otherwise wait for the client's delayed acknowledgement.
        server.set_tcp_nodelay(true);
        server.set_payload_max_length(kMaxUploadSize);
        // One request a connection: an answer given before the body is read
        // (a refusal) would otherwise leave that body to be parsed as the
        // next request, one that passed none of the checks below.
        server.set_keep_alive_max_count(1);
        server.set_default_headers(
            {{"Cache-Control", "no-store"},
             {"X-Content-Type-Options", "nosniff"},
             {"X-Frame-Options", "DENY"},
             {"Referrer-Policy", "no-referrer"},
             {"Content-Security-Policy",
              "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; "
              "base-uri 'none'; form-action 'none'"}});
        server.set_pre_routing_handler(
            [this](const Request& req, Response& res) { return guard(req, res); });
        auto handler = [this](const Request& req, Response& res) { serve(req, res); };
        server.Get(".*", handler);
        server.Put(".*", handler);
        server.Post(".*", handler);
        // Errors the library answers itself (a body over the bound, a
        // broken request line) get a JSON body too.
        server.set_error_handler(
            httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
                if (!res.body.empty())
                    return HandlerResponse::Unhandled;
                refuse(res, res.status, res.status == 413 ? "the body is too large" : "refused");
                return HandlerResponse::Handled;
            }));
        server.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
            refuse(res, 500, "the server failed on this request");
        });
    }

    bool host_allowed(const Request& req) const {
        const std::string host = lower(req.get_header_value("Host"));
        if (host.empty())
            return false;
        const int port = bound_port;
        const std::string local = unmapped(req.local_addr);
        std::vector<std::string> names = {lower(address.text), lower(host_port(address.host, port)),
                                          lower(host_port(req.local_addr, port)),
                                          lower(host_port(local, port))};
        if (is_loopback(local))
            names.push_back(host_port("localhost", port));
        if (port == 80) {
            names.push_back(lower(address.host));
            names.push_back(lower(local));
        }
        return std::find(names.begin(), names.end(), host) != names.end();
    }

    // The origin checks: a page elsewhere may not drive the board through
    // the operator's browser.
    bool same_origin(const Request& req) const {
        if (req.has_header("Origin") && lower(req.get_header_value("Origin")) !=
                                            "http://" + lower(req.get_header_value("Host")))
            return false;
        if (req.has_header("Sec-Fetch-Site")) {
            const std::string site = lower(req.get_header_value("Sec-Fetch-Site"));
            return site == "same-origin" || site == "none";
        }
        return true;
    }

    bool token_ok(const Request& req) const {
        constexpr std::string_view kBearer = "Bearer ";
        const std::string auth = req.get_header_value("Authorization");
        return auth.size() > kBearer.size() && auth.compare(0, kBearer.size(), kBearer) == 0 &&
               same_secret(std::string_view(auth).substr(kBearer.size()), token);
    }

    HandlerResponse guard(const Request& req, Response& res) const {
        if (!host_allowed(req)) {
            refuse(res, 403, "the Host header names another address than the panel's");
            return HandlerResponse::Handled;
        }
        // Refused before the library reads a body, which it would for any
        // method it does not know.
        const bool reads = req.method == "GET" || req.method == "HEAD";
        if (!reads && req.method != "PUT" && req.method != "POST") {
            res.set_header("Allow", "GET, HEAD, PUT, POST");
            refuse(res, 405, req.method + " is not taken here");
            return HandlerResponse::Handled;
        }
        const std::optional<long long> length = content_length(req);
        if (reads && (req.has_header("Transfer-Encoding") || length.value_or(0) != 0)) {
            refuse(res, 400, req.method + " takes no body");
            return HandlerResponse::Handled;
        }
        std::string_view target = req.target;
        std::string_view path = target.substr(0, target.find('?'));
        if (path.substr(0, 5) != "/api/") {
            // The page's own files: public, unchanging, free of board data.
            std::optional<WebAsset> asset = find_web_asset(path);
            if (!reads || !asset) {
                refuse(res, asset ? 405 : 404, asset ? "the page is only read" : "no such page");
                return HandlerResponse::Handled;
            }
            res.status = 200;
            res.set_content(std::string(asset->body), std::string(asset->content_type).c_str());
            return HandlerResponse::Handled;
        }
        if (!token.empty() && !token_ok(req)) {
            res.set_header("WWW-Authenticate", "Bearer");
            refuse(res, 401,
                   "this panel needs the token it printed at start "
                   "(Authorization: Bearer TOKEN)");
            return HandlerResponse::Handled;
        }
        if (!same_origin(req)) {
            refuse(res, 403, "requests from another origin are refused");
            return HandlerResponse::Handled;
        }
        const auto kind_or_error = body_kind(req.method, req.target);
        if (const ApiError* e = std::get_if<ApiError>(&kind_or_error)) {
            refuse(res, e->status, e->message);
            return HandlerResponse::Handled;
        }
        const BodyKind kind = std::get<BodyKind>(kind_or_error);
        if (kind == BodyKind::None)
            return HandlerResponse::Unhandled;
        const char* wanted =
            kind == BodyKind::Upload ? "application/octet-stream" : "application/json";
        if (media_type(req.get_header_value("Content-Type")) != wanted) {
            refuse(res, 415, std::string("the body must be sent as ") + wanted);
            return HandlerResponse::Handled;
        }
        if (req.has_header("Transfer-Encoding") || !length) {
            refuse(res, 411, "a body needs its Content-Length (0 for an empty one)");
            return HandlerResponse::Handled;
        }
        if (*length < 0) {
            refuse(res, 400, "the Content-Length is not a decimal number");
            return HandlerResponse::Handled;
        }
        const std::size_t limit = kind == BodyKind::Upload ? kMaxUploadSize : kMaxJsonBody;
        if (static_cast<unsigned long long>(*length) > limit) {
            refuse(res, 413, "the body is larger than " + std::to_string(limit) + " bytes");
            return HandlerResponse::Handled;
        }
        // Known before up to 64 MiB are read for nothing.
        if (kind == BodyKind::Upload && api.uploading()) {
            send(res, busy_response());
            return HandlerResponse::Handled;
        }
        return HandlerResponse::Unhandled;
    }

    void serve(const Request& req, Response& res) {
        auto parsed = parse_request(req.method, req.target, req.body);
        if (const ApiError* e = std::get_if<ApiError>(&parsed))
            send(res, error_response(*e));
        else if (std::get<ApiRequest>(parsed).endpoint == Endpoint::Events)
            stream_events(res);
        else
            send(res, api.handle(std::get<ApiRequest>(parsed), req.body));
    }

    void stream_events(Response& res) {
        if (streams.fetch_add(1) >= kMaxStreams) {
            --streams;
            refuse(res, 503, "too many event streams are open");
            return;
        }
        // A new reader gets what the hub still holds, then what follows.
        auto last = std::make_shared<std::uint64_t>(0);
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, last](std::size_t, httplib::DataSink& sink) {
                std::vector<PanelEvent> list = events.wait_after(*last, kStreamIdle);
                if (events.closed())
                    return false;
                std::string text = list.empty() ? ": idle\n\n" : "";
                for (const PanelEvent& e : list) {
                    text += event_stream_text(events.run(), e);
                    *last = e.id;
                }
                return sink.write(text.data(), text.size());
            },
            [this](bool) { --streams; });
    }

    HttpAddress address;
    std::string token;
    int bound_port = 0;
    EventHub events;
    WebApi api;
    httplib::Server server;
    std::atomic<int> streams{0};
    std::mutex stop_mutex;
    std::condition_variable stop_changed;
    bool stopping = false;
    bool listening = false; // run() is in the library's accept loop or about to enter it
    bool stop_sent = false;
};

WebServer::WebServer(BoardControl& board, std::filesystem::path picture_dir, HttpAddress address)
    : impl_(std::make_unique<Impl>(board, std::move(picture_dir), std::move(address))) {}

WebServer::~WebServer() {
    stop();
}

void WebServer::bind() {
    const HttpAddress& a = impl_->address;
    int port = a.port;
    bool bound = port == 0 ? (port = impl_->server.bind_to_any_port(a.host)) > 0
                           : impl_->server.bind_to_port(a.host, port);
    if (!bound)
        throw DeviceError("cannot listen on " + a.text);
    impl_->bound_port = port;
}

int WebServer::port() const {
    return impl_->bound_port;
}

std::string WebServer::url() const {
    std::string url = "http://" + host_port(impl_->address.host, impl_->bound_port) + "/";
    if (!impl_->token.empty())
        url += "#token=" + impl_->token;
    return url;
}

const std::string& WebServer::token() const {
    return impl_->token;
}

void WebServer::run() {
    Impl& i = *impl_;
    {
        std::lock_guard lock(i.stop_mutex);
        if (i.stopping)
            return;
        i.listening = true;
    }
    std::thread lines([&i] {
        std::unique_lock lock(i.stop_mutex);
        while (!i.stop_changed.wait_for(lock, kLinePoll, [&] { return i.stopping; })) {
            lock.unlock();
            i.api.poll_lines();
            lock.lock();
        }
    });
    i.server.listen_after_bind();
    {
        std::lock_guard lock(i.stop_mutex);
        i.listening = false;
    }
    stop();
    lines.join();
}

void WebServer::stop() {
    Impl& i = *impl_;
    i.api.abandon_uploads();
    i.events.close();
    std::unique_lock lock(i.stop_mutex);
    i.stopping = true;
    i.stop_changed.notify_all();
    // The library's stop() does nothing before its accept loop runs, so it
    // is sent once the loop is seen running.
    while (i.listening && !i.stop_sent) {
        if (i.server.is_running()) {
            i.server.stop();
            i.stop_sent = true;
        } else {
            i.stop_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
}

bool WebServer::uploading() const {
    return impl_->api.uploading();
}

void serve_panel(BoardControl& board, const std::filesystem::path& picture_dir,
                 const HttpAddress& http) {
    // The signals are taken by one thread, which stops the server; the
    // board's connection then ends as after any subcommand.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, s);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    WebServer server(board, picture_dir, http);
    server.bind();
    std::printf("c812ctl serve: the panel is at %s\n", server.url().c_str());
    if (!server.token().empty())
        std::printf("c812ctl serve: every API request needs \"Authorization: Bearer %s\"\n",
                    server.token().c_str());
    std::printf("c812ctl serve: Ctrl-C ends it\n");
    std::fflush(stdout);
    std::atomic<bool> served{false};
    // Signals are taken until serving has ended: one left pending would end
    // the process with the board's connection still open.
    std::thread waiter([&] {
        const timespec wait{0, 200'000'000};
        bool told = false;
        while (!served.load()) {
            if (sigtimedwait(&signals, nullptr, &wait) <= 0)
                continue;
            if (!told && server.uploading()) {
                std::printf("c812ctl serve: the upload is abandoned; the board gives it up "
                            "within %d s\n",
                            link::kUploadIdleLimitMs / 1000);
                std::fflush(stdout);
                told = true;
            }
            server.stop();
        }
    });
    server.run();
    served.store(true);
    waiter.join();
    const timespec none{0, 0};
    while (sigtimedwait(&signals, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace c812::host
