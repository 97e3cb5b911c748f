// The one connection to the board, taken by one request at a time in the
// order the requests arrived (a plain mutex lets a late comer overtake).
// An upload holds the board for long, so while one holds it or waits for
// it, every other turn is refused at once instead of queueing behind it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace c812::host {

class BoardQueue {
  public:
    enum class Use : std::uint8_t { Request, Upload };

    // Holds the board from construction to destruction, unless refused.
    class Turn {
      public:
        Turn(BoardQueue& queue, Use use);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // False when an upload holds the board or waits for it.
        bool taken() const { return taken_; }

      private:
        BoardQueue& queue_;
        bool upload_;
        bool taken_ = false;
    };

    bool uploading() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable turn_over_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    bool uploading_ = false;
};

} // namespace c812::host
