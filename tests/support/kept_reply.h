// A board behind a relay that keeps a brightness-r of its own, for the
// host side's tests of a value the board kept otherwise.
#pragma once

#include "transport.h"

#include <deque>
#include <string>

namespace c812::test {

// A board that keeps a brightness-r of its own: whatever it is sent, its
// reply to a brightness-r query (group 0x80, function 41) reads 5. Each
// query (an odd function) is answered by one data reply, in order.
class KeepsItsOwnBrightness : public host::Transport {
  public:
    explicit KeepsItsOwnBrightness(host::Transport& board) : board_(board) {}
    void write(std::string_view bytes) override {
        for (std::size_t at = 0; (at = bytes.find(":TOVC0200", at)) != bytes.npos; ++at) {
            const std::string_view frame = bytes.substr(at, 17);
            if (frame.size() == 17 && std::stoi(std::string(frame.substr(15)), nullptr, 16) % 2)
                asked_.push_back(frame == ":TOVC020000008029");
        }
        board_.write(bytes);
    }
    std::string read(std::chrono::milliseconds timeout) override {
        pending_ += board_.read(timeout);
        std::string lines;
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            if (line.rfind(":FRVC0601", 0) == 0 && !asked_.empty()) {
                if (asked_.front())
                    line.replace(9, 6, "050000");
                asked_.pop_front();
            }
            lines += line;
        }
        return lines;
    }

  private:
    host::Transport& board_;
    std::deque<bool> asked_; // per query not yet answered: is it brightness-r's
    std::string pending_;
};

} // namespace c812::test
