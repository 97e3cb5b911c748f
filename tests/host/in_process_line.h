// The host library's line to a board running in the test's own process:
// every line written is handed to the board's host intake at once, and what
// the board printed comes back as the line's input.
#pragma once

#include "transport.h"

#include "support/sim_fixture.h"

#include <string>

namespace c812::host::test {

class InProcessLine : public Transport {
  public:
    explicit InProcessLine(c812::test::StringConsole& console) : console_(console) {}
    void write(std::string_view bytes) override;
    std::string read(std::chrono::milliseconds timeout) override;
    // Lines the board received, in order.
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    c812::test::StringConsole& console_;
    std::string partial_;
    std::string output_;
    std::vector<std::string> lines_;
};

} // namespace c812::host::test
