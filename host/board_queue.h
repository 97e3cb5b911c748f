// The one connection to the board, taken by one request at a time in the
// order the requests arrived (a plain mutex lets a late comer overtake).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace c812::host {

class BoardQueue {
  public:
    // Holds the board from construction to destruction.
    class Turn {
      public:
        explicit Turn(BoardQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        BoardQueue& queue_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable turn_over_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

} // namespace c812::host
