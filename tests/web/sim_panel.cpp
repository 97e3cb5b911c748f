#include "sim_panel.h"

namespace c812::test {

SimPanel::SimPanel(const std::string& board_program, const std::string& host, Relay relay)
    : program_(board_program), relay_(std::move(relay)) {
    host::PanelBoard first = open();
    server_ = std::make_unique<host::WebServer>(
        first, [this] { return open(); }, host::HttpAddress{host, 0, host + ":0"});
    server_->bind();
    thread_ = std::thread([this] { server_->run(); });
}

SimPanel::~SimPanel() {
    stop();
}

host::PanelBoard SimPanel::open() {
    control_.reset();
    link_.reset();
    relayed_.reset();
    board_.reset();
    board_ =
        std::make_unique<host::SimulatedBoard>(host::SimulatedBoardOptions{program_, {}, {}, {}});
    if (relay_)
        relayed_ = relay_(*board_);
    host::Transport& line = relayed_ ? *relayed_ : *board_;
    link_ = std::make_unique<host::BoardLink>(line, std::chrono::milliseconds(20000));
    link_->wait_for_start();
    control_ = std::make_unique<host::BoardControl>(*link_);
    return {control_.get(), board_->work_dir()};
}

void SimPanel::stop() {
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace c812::test
