#include "serve_command.h"

#include "web_server.h"

namespace c812::host {

void add_serve(Tool& t) {
    auto* sub = t.app.add_subcommand("serve", "the control panel in a browser (docs/web-panel.md)");
    sub->add_option("--http",
                    "ADDR:PORT to listen on; an address other than loopback needs the token "
                    "printed at start")
        ->type_name("ADDR:PORT")
        ->default_str(std::string(kDefaultHttpAddress))
        ->check(CLI::Validator(
            [](const std::string& text) {
                std::string error;
                return parse_http_address(text, error) ? std::string() : error;
            },
            "ADDR:PORT"));
    plan(t, sub, {"serve"}, [&t](const Given& g) {
        if (t.o.json)
            throw UsageError("serve runs until it is stopped and prints no JSON: leave out --json");
        std::string error;
        HttpAddress address = *parse_http_address(g.value("--http"), error);
        return Step([address](Connection& c) {
            BoardControl& board = c.board();
            serve_panel(board, c.sim_dir(), address);
            return ordered_json();
        });
    });
}

} // namespace c812::host
