// c812ctl serve: the panel's HTTP server. It serves the embedded page and
// the JSON API over one board connection, and guards it: loopback only
// unless told otherwise, then a bearer token on every API request; the
// Host header must name the served address; API requests from another
// origin, and bodies of the wrong type or size, are refused.
#pragma once

#include "board_control.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
bool is_loopback(std::string_view host);

class WebServer {
  public:
    // picture_dir: the simulated board's working directory; empty for a
    // real board.
    WebServer(BoardControl& board, std::filesystem::path picture_dir, HttpAddress address);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address; throws DeviceError when it cannot.
    void bind();
    int port() const;
    // The page's address, with the token in its fragment when one is needed.
    std::string url() const;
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

// Serves the panel on http (default kDefaultHttpAddress), prints the URL,
// and returns after SIGINT, SIGTERM or SIGHUP.
void serve_panel(BoardControl& board, const std::filesystem::path& picture_dir,
                 const HttpAddress& http);

} // namespace c812::host
