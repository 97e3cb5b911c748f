#include "sim_panel.h"

namespace c812::test {

SimPanel::SimPanel(const std::string& board_program, const std::string& host)
    : board_(host::SimulatedBoardOptions{board_program, {}, {}, {}}),
      link_(board_, std::chrono::milliseconds(20000)), control_((link_.wait_for_start(), link_)),
      server_(control_, board_.work_dir(), host::HttpAddress{host, 0, host + ":0"}) {
    server_.bind();
    thread_ = std::thread([this] { server_.run(); });
}

SimPanel::~SimPanel() {
    stop();
}

void SimPanel::stop() {
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

} // namespace c812::test
