// c812ctl serve: the panel's HTTP server. It serves the embedded page and
// the JSON API over one board connection, and guards it (web_guard.h):
// loopback only unless told otherwise, then a bearer token on every API
// request. Connections are served without a thread each, so that slow or
// idle ones cost no worker; every request has a deadline for its head and
// body, and connections are bounded per client address and in all.
#pragma once

#include "web_api.h"
#include "web_guard.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace c812::host {

// Where the panel listens: "ADDR:PORT" or "[IPV6]:PORT"; port 0 takes a free one.
struct HttpAddress {
    std::string host;
    int port = 0;
    std::string text; // as given, one of the Host headers taken
};
inline constexpr std::string_view kDefaultHttpAddress = "127.0.0.1:8812";
// Nothing, and error says why, when text is no address.
std::optional<HttpAddress> parse_http_address(std::string_view text, std::string& error);

class WebServer {
  public:
    // reopen: how the board is opened again after it was lost (POST
    // /api/board/reconnect); notice: lines for the operator's terminal.
    WebServer(PanelBoard board, BoardOpener reopen, HttpAddress address,
              std::function<void(const std::string&)> notice = {});
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address (one listener, never shared with another process);
    // throws DeviceError when it cannot.
    void bind();
    int port() const;
    // The page's address, with the token in its fragment when one is needed.
    std::string url() const;
    // The addresses the page can be opened at: on a wildcard address one
    // for each of the machine's own addresses, else url().
    std::vector<std::string> urls() const;
    // Empty when the server listens on the loopback address only.
    const std::string& token() const;
    // Serves until stop(); call after bind().
    void run();
    // Ends run(), from any thread, also before run() began: no new request
    // is taken, event streams end, and an upload under way is abandoned
    // (answered once the board has given it up).
    void stop();
    // An upload holds the board or waits for it.
    bool uploading() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Serves the panel on http (default kDefaultHttpAddress), prints the URLs,
// and returns after SIGINT, SIGTERM or SIGHUP.
void serve_panel(PanelBoard board, BoardOpener reopen, const HttpAddress& http);

} // namespace c812::host
