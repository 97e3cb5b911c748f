#include "web_server.h"

#include "setting_values.h"
#include "transport.h"
#include "upload.h"
#include "web_connection.h"
#include "web_events.h"
#include "web_request.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ifaddrs.h>
#include <list>
#include <net/if.h>
#include <netdb.h>
#include <pthread.h>
#include <thread>

namespace c812::host {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Event streams open at once, and the threads that run requests needing the
// board (they wait for it in turn; connections themselves need none).
constexpr int kMaxStreams = 8;
constexpr std::size_t kWorkers = 16;
// A stream says it is alive this often, so a closed tab is noticed.
constexpr std::chrono::seconds kStreamIdle{10};
// How often lines the board printed on its own are fetched for the log.
constexpr std::chrono::milliseconds kLinePoll{200};
// The access token away from loopback: 256 bits from the kernel.
constexpr std::size_t kTokenBytes = 32;
// A request's head must have come this long after the connection was
// ready for it (accepted, or the previous answer written): an idle
// connection is closed then too. Its body may take this long more, and a
// second per MiB announced.
constexpr std::chrono::seconds kHeadDeadline{5};
constexpr std::uint64_t kBodyBytesPerSecond = 1024 * 1024;
// An answer (or one event) must be taken by the client within this.
constexpr std::chrono::seconds kWriteDeadline{30};
// After a closing answer, what the client still sends is read and dropped
// for this long, so that the answer is not lost to a reset.
constexpr std::chrono::seconds kLinger{1};
// Connections in all and from one client address. At a bound the one that
// has waited longest for its request's bytes is closed for the new one.
constexpr std::size_t kMaxConnections = 512;
constexpr std::size_t kMaxPerAddress = 256;

std::string chunk(std::string_view data) {
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

} // namespace

std::optional<HttpAddress> parse_http_address(std::string_view text, std::string& error) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = "'" + std::string(text) + "' is no ADDR:PORT";
        return std::nullopt;
    }
    std::string host(text.substr(0, colon));
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            error = "'" + std::string(text) + "' has a broken [IPv6] address";
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    }
    std::optional<long> port = parse_number(text.substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) {
        error = "port '" + std::string(text.substr(colon + 1)) + "' is not in 0..65535";
        return std::nullopt;
    }
    return HttpAddress{host, static_cast<int>(*port), std::string(text)};
}

struct WebServer::Impl {
    class Session;

    Impl(PanelBoard board, BoardOpener reopen, HttpAddress where,
         std::function<void(const std::string&)> notice)
        : address(std::move(where)),
          token(is_loopback(address.host) ? std::string() : random_hex(kTokenBytes)),
          api(board, std::move(reopen), events, std::move(notice)), acceptor(io) {}

    void accept();
    void admit(tcp::socket socket);
    void shut_down();

    HttpAddress address;
    std::string token;
    int bound_port = 0;
    EventHub events;
    WebApi api;
    std::optional<RequestGuard> guard;
    net::io_context io;
    tcp::acceptor acceptor;
    net::thread_pool workers{kWorkers};
    net::thread_pool stream_waits{kMaxStreams};
    // Touched by the I/O thread only.
    std::list<std::weak_ptr<Session>> sessions;
    int streams = 0;
    bool shutting_down = false;

    std::mutex stop_mutex;
    std::condition_variable stop_changed;
    bool stopping = false;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> keep_running;
};

// One connection: requests framed by its reader, answered in order; runs on
// the I/O thread, a request that needs the board on a worker.
class WebServer::Impl::Session : public std::enable_shared_from_this<Session> {
  public:
    enum class State : std::uint8_t { Waiting, Busy, Streaming, Closed };

    Session(Impl& server, tcp::socket socket, std::string peer, std::string local)
        : server_(server), stream_(std::move(socket)), peer_(std::move(peer)),
          reader_([&server](const RequestHead& h) { return server.guard->check(h); },
                  std::move(local)) {}

    const std::string& peer() const { return peer_; }
    State state() const { return state_; }
    Clock::time_point since() const { return since_; }

    void start() { wait_for_request(); }

    void close() {
        if (state_ == State::Closed)
            return;
        if (state_ == State::Streaming)
            --server_.streams;
        state_ = State::Closed;
        boost::beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

  private:
    void wait_for_request() {
        if (server_.shutting_down)
            return close();
        state_ = State::Waiting;
        since_ = Clock::now();
        body_timed_ = false;
        stream_.expires_after(kHeadDeadline);
        step();
    }

    void step() {
        RequestReader::Step s = reader_.next();
        switch (s.kind) {
        case RequestReader::Step::Kind::More:
            if (std::optional<std::uint64_t> length = reader_.body_under_way();
                length && !body_timed_) {
                body_timed_ = true;
                stream_.expires_after(kHeadDeadline +
                                      std::chrono::seconds(*length / kBodyBytesPerSecond));
            }
            return read();
        case RequestReader::Step::Kind::Continue:
            return write(std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n"),
                         [self = shared_from_this()] { self->step(); });
        case RequestReader::Step::Kind::Answer:
            state_ = State::Busy;
            return answer(s.answer, s.head.method == "HEAD", s.close);
        case RequestReader::Step::Kind::Request:
            state_ = State::Busy;
            return serve(std::move(s));
        }
    }

    void read() {
        stream_.async_read_some(
            net::buffer(buffer_),
            [self = shared_from_this()](boost::beast::error_code ec, std::size_t n) {
                if (ec)
                    return self->close();
                self->reader_.add(std::string_view(self->buffer_.data(), n));
                self->step();
            });
    }

    template <typename Then> void write(std::shared_ptr<std::string> text, Then then) {
        stream_.expires_after(kWriteDeadline);
        net::async_write(
            stream_, net::buffer(*text),
            [self = shared_from_this(), text, then](boost::beast::error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                then();
            });
    }

    void answer(const ApiResponse& a, bool head_only, bool close_after) {
        const bool closing = close_after || server_.shutting_down;
        write(std::make_shared<std::string>(answer_text(a, head_only, closing)),
              [self = shared_from_this(), closing] {
                  if (closing)
                      self->linger();
                  else
                      self->wait_for_request();
              });
    }

    // What the client still sends after a closing answer is dropped.
    void linger() {
        boost::beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(kLinger);
        drop();
    }

    void drop() {
        stream_.async_read_some(
            net::buffer(buffer_),
            [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                self->drop();
            });
    }

    void serve(RequestReader::Step s) {
        const bool head_only = s.head.method == "HEAD";
        auto parsed = parse_request(s.head.method, s.head.target, s.body);
        if (const ApiError* e = std::get_if<ApiError>(&parsed))
            return answer(error_response(*e), head_only, s.close);
        auto request = std::make_shared<ApiRequest>(std::get<ApiRequest>(parsed));
        if (request->endpoint == Endpoint::Events)
            return open_stream();
        auto body = std::make_shared<std::string>(std::move(s.body));
        // The worker keeps the I/O loop running until its answer is written.
        net::post(server_.workers, [self = shared_from_this(), request, body, head_only,
                                    close_after = s.close,
                                    work = net::make_work_guard(server_.io)] {
            auto a = std::make_shared<ApiResponse>(self->server_.api.handle(*request, *body));
            net::post(self->server_.io, [self, a, head_only, close_after, work] {
                if (self->state_ != State::Closed)
                    self->answer(*a, head_only, close_after);
            });
        });
    }

    void open_stream() {
        if (server_.streams >= kMaxStreams)
            return answer(error_response({503, "too many event streams are open (at most " +
                                                   std::to_string(kMaxStreams) + ")"}),
                          false, false);
        ++server_.streams;
        state_ = State::Streaming;
        // A new stream replays what the server still holds but the progress
        // and verdicts of uploads before it, which a new tab would take for
        // its own.
        replayed_until_ = server_.events.last_id();
        std::string head = "HTTP/1.1 200 OK\r\n";
        head += fixed_headers();
        head += "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
        write(std::make_shared<std::string>(std::move(head)),
              [self = shared_from_this()] { self->wait_for_events(); });
    }

    void wait_for_events() {
        net::post(server_.stream_waits, [self = shared_from_this()] {
            auto list = std::make_shared<std::vector<PanelEvent>>(
                self->server_.events.wait_after(self->last_event_, kStreamIdle));
            net::post(self->server_.io, [self, list] { self->send_events(*list); });
        });
    }

    void send_events(const std::vector<PanelEvent>& list) {
        if (state_ != State::Streaming || server_.events.closed())
            return close();
        std::string text;
        for (const PanelEvent& e : list) {
            last_event_ = e.id;
            if (e.id <= replayed_until_ && (e.type == "progress" || e.type == "verdict"))
                continue;
            text += event_stream_text(server_.events.run(), e);
        }
        if (list.empty())
            text = ": idle\n\n";
        if (text.empty())
            return wait_for_events();
        write(std::make_shared<std::string>(chunk(text)),
              [self = shared_from_this()] { self->wait_for_events(); });
    }

    Impl& server_;
    boost::beast::tcp_stream stream_;
    std::string peer_;
    RequestReader reader_;
    std::array<char, 16 * 1024> buffer_{};
    State state_ = State::Waiting;
    Clock::time_point since_ = Clock::now();
    bool body_timed_ = false;
    std::uint64_t last_event_ = 0;
    std::uint64_t replayed_until_ = 0;
};

void WebServer::Impl::accept() {
    acceptor.async_accept([this](boost::beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open())
            return;
        if (!ec) {
            admit(std::move(socket));
            return accept();
        }
        // Out of file descriptors, say: try again shortly instead of spinning.
        auto timer = std::make_shared<net::steady_timer>(io, std::chrono::milliseconds(100));
        timer->async_wait([this, timer](boost::beast::error_code) {
            if (acceptor.is_open())
                accept();
        });
    });
}

void WebServer::Impl::admit(tcp::socket socket) {
    boost::beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    const tcp::endpoint local = socket.local_endpoint(ec);
    if (ec)
        return;
    const std::string from = unmapped(peer.address().to_string());
    std::size_t total = 0;
    std::size_t same = 0;
    std::shared_ptr<Session> oldest_waiting;
    std::shared_ptr<Session> oldest_waiting_here;
    for (auto at = sessions.begin(); at != sessions.end();) {
        std::shared_ptr<Session> s = at->lock();
        if (!s || s->state() == Session::State::Closed) {
            at = sessions.erase(at);
            continue;
        }
        ++total;
        const bool here = s->peer() == from;
        same += here ? 1 : 0;
        if (s->state() == Session::State::Waiting) {
            if (!oldest_waiting || s->since() < oldest_waiting->since())
                oldest_waiting = s;
            if (here && (!oldest_waiting_here || s->since() < oldest_waiting_here->since()))
                oldest_waiting_here = s;
        }
        ++at;
    }
    std::shared_ptr<Session> evicted = same >= kMaxPerAddress     ? oldest_waiting_here
                                       : total >= kMaxConnections ? oldest_waiting
                                                                  : nullptr;
    if ((same >= kMaxPerAddress || total >= kMaxConnections) && !evicted)
        return; // every connection is busy: the new one is closed
    if (evicted)
        evicted->close();
    socket.set_option(tcp::no_delay(true), ec);
    auto session =
        std::make_shared<Session>(*this, std::move(socket), from, local.address().to_string());
    sessions.push_back(session);
    session->start();
}

void WebServer::Impl::shut_down() {
    shutting_down = true;
    boost::beast::error_code ec;
    acceptor.close(ec);
    for (const std::weak_ptr<Session>& w : sessions) {
        if (std::shared_ptr<Session> s = w.lock(); s && s->state() != Session::State::Busy)
            s->close();
    }
}

WebServer::WebServer(PanelBoard board, BoardOpener reopen, HttpAddress address,
                     std::function<void(const std::string&)> notice)
    : impl_(std::make_unique<Impl>(board, std::move(reopen), std::move(address),
                                   std::move(notice))) {}

WebServer::~WebServer() {
    stop();
    impl_->workers.join();
    impl_->stream_waits.join();
}

void WebServer::bind() {
    Impl& i = *impl_;
    const HttpAddress& a = i.address;
    boost::beast::error_code ec;
    tcp::resolver resolver(i.io);
    const auto found =
        resolver.resolve(a.host, std::to_string(a.port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty())
        throw DeviceError("cannot listen on " + a.text + ": " +
                          (ec ? ec.message() : std::string("no such address")));
    const tcp::endpoint where = found.begin()->endpoint();
    i.acceptor.open(where.protocol(), ec);
    // A restarted panel may take its port while old connections linger; it
    // never shares the port with a listener that runs.
    if (!ec)
        i.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec && where.address().is_v6() && where.address().is_unspecified())
        i.acceptor.set_option(net::ip::v6_only(false), ec);
    if (!ec)
        i.acceptor.bind(where, ec);
    if (!ec)
        i.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        i.acceptor.close();
        throw DeviceError("cannot listen on " + a.text + ": " + ec.message());
    }
    i.bound_port = i.acceptor.local_endpoint().port();
    i.guard.emplace(GuardConfig{a.text, a.host, i.bound_port, i.token},
                    [&i] { return i.api.uploading(); });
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

std::vector<std::string> WebServer::urls() const {
    const std::string& host = impl_->address.host;
    const bool any4 = host == "0.0.0.0";
    const bool any6 = host == "::";
    if (!any4 && !any6)
        return {url()};
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {url()};
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0)
            continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && !(any6 && family == AF_INET6))
            continue;
        char name[NI_MAXHOST];
        const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(i->ifa_addr, size, name, sizeof name, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // A link-local IPv6 address needs its interface named; the browser
        // takes none in an address.
        if (std::string_view(name).find('%') != std::string_view::npos)
            continue;
        std::string u = "http://" + host_port(name, impl_->bound_port) + "/";
        if (!impl_->token.empty())
            u += "#token=" + impl_->token;
        if (std::find(out.begin(), out.end(), u) == out.end())
            out.push_back(u);
    }
    freeifaddrs(list);
    return out.empty() ? std::vector<std::string>{url()} : out;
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
        i.keep_running.emplace(net::make_work_guard(i.io));
    }
    std::thread lines([&i] {
        std::unique_lock lock(i.stop_mutex);
        while (!i.stop_changed.wait_for(lock, kLinePoll, [&] { return i.stopping; })) {
            lock.unlock();
            i.api.poll_lines();
            lock.lock();
        }
    });
    i.accept();
    i.io.run();
    stop();
    lines.join();
}

void WebServer::stop() {
    Impl& i = *impl_;
    i.api.abandon_uploads();
    i.events.close();
    std::lock_guard lock(i.stop_mutex);
    if (i.stopping)
        return;
    i.stopping = true;
    i.stop_changed.notify_all();
    net::post(i.io, [&i] { i.shut_down(); });
    i.keep_running.reset();
}

bool WebServer::uploading() const {
    return impl_->api.uploading();
}

void serve_panel(PanelBoard board, BoardOpener reopen, const HttpAddress& http) {
    // The signals are taken by one thread, which stops the server; the
    // board's connection then ends as after any subcommand.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, s);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    auto say = [](const std::string& line) {
        std::printf("c812ctl serve: %s\n", line.c_str());
        std::fflush(stdout);
    };
    WebServer server(board, std::move(reopen), http, say);
    server.bind();
    for (const std::string& u : server.urls())
        say("the panel is at " + u);
    if (!server.token().empty())
        say("every API request needs \"Authorization: Bearer " + server.token() + "\"");
    say("Ctrl-C ends it");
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
                say("the upload is abandoned; the board gives it up within " +
                    std::to_string(link::kUploadIdleLimitMs / 1000) + " s");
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
