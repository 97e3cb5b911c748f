// The panel's server on a simulated board, for tests, the soak and the
// benchmark: C812A --sim (the built one) on a pseudo-terminal, the host
// library on it, and c812ctl serve's server on a free port of host,
// serving in a thread of its own until the object goes. A reconnect
// starts a new simulated board, as c812ctl serve does. A relay, when
// given, stands between the board and the host library (a board that
// misbehaves).
#pragma once

#include "board_control.h"
#include "transport.h"
#include "web_server.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace c812::test {

class SimPanel {
  public:
    using Relay = std::function<std::unique_ptr<host::Transport>(host::Transport& board)>;
    SimPanel(const std::string& board_program, const std::string& host = "127.0.0.1",
             Relay relay = {});
    ~SimPanel();
    SimPanel(const SimPanel&) = delete;
    SimPanel& operator=(const SimPanel&) = delete;

    int port() const { return server_->port(); }
    const host::WebServer& server() const { return *server_; }
    // Where the board writes the panel's pictures.
    std::filesystem::path work_dir() const { return board_->work_dir(); }
    host::BoardControl& board() { return *control_; }
    // The simulated board's process.
    pid_t board_pid() const { return board_->pid(); }
    // Stops the server and waits until it has stopped serving.
    void stop();

  private:
    host::PanelBoard open();

    std::string program_;
    Relay relay_;
    std::unique_ptr<host::SimulatedBoard> board_;
    std::unique_ptr<host::Transport> relayed_;
    std::unique_ptr<host::BoardLink> link_;
    std::unique_ptr<host::BoardControl> control_;
    std::unique_ptr<host::WebServer> server_;
    std::thread thread_;
};

} // namespace c812::test
