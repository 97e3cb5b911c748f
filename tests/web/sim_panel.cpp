#include "sim_panel.h"

namespace c812::test {

SimPanel::SimPanel(const std::string& board_program, const std::string& host)
    : program_(board_program) {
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
    board_.reset();
    board_ =
        std::make_unique<host::SimulatedBoard>(host::SimulatedBoardOptions{program_, {}, {}, {}});
    link_ = std::make_unique<host::BoardLink>(*board_, std::chrono::milliseconds(20000));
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
