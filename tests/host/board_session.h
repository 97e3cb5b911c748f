// The host library on a board running in the test's own process: a link
// and a BoardControl over an in-process line, the board started up.
#pragma once

#include "board_control.h"

#include "host/in_process_line.h"
#include "support/sim_fixture.h"

#include <chrono>
#include <memory>

namespace c812::host::test {

class BoardSession : public c812::test::SimFixture {
  protected:
    void SetUp() override {
        using namespace std::chrono_literals;
        start_up();
        forget_output();
        line = std::make_unique<InProcessLine>(console);
        link = std::make_unique<BoardLink>(*line, 100ms);
        board = std::make_unique<BoardControl>(*link);
    }

    std::optional<int> get(const Setting& s, const Selection& sel) {
        return board->get({&s}, sel).front();
    }

    std::unique_ptr<InProcessLine> line;
    std::unique_ptr<BoardLink> link;
    std::unique_ptr<BoardControl> board;
};

} // namespace c812::host::test
