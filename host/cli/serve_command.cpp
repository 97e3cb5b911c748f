#include "serve_command.h"

#include "web_server.h"

namespace c812::host {

void add_serve(Tool& t) {
    auto* sub = t.app.add_subcommand("serve", "the control panel in a browser (docs/web-panel.md)");
    auto http = std::make_shared<std::string>(kDefaultHttpAddress);
    sub->add_option("--http", *http,
                    "ADDR:PORT to listen on; an address other than loopback needs the token "
                    "printed at start")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](const std::string& text) {
                std::string error;
                return parse_http_address(text, error) ? std::string() : error;
            },
            "ADDR:PORT"));
    plan(t, sub, {"serve"}, [http] {
        std::string error;
        HttpAddress address = *parse_http_address(*http, error);
        return Step([address](Connection& c) {
            BoardControl& board = c.board();
            serve_panel(board, c.sim_dir(), address);
            return ordered_json();
        });
    });
}

} // namespace c812::host
