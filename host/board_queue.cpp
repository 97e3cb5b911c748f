#include "board_queue.h"

namespace c812::host {

BoardQueue::Turn::Turn(BoardQueue& queue) : queue_(queue) {
    std::unique_lock lock(queue_.mutex_);
    const std::uint64_t ticket = queue_.next_ticket_++;
    queue_.turn_over_.wait(lock, [&] { return queue_.serving_ == ticket; });
}

BoardQueue::Turn::~Turn() {
    {
        std::lock_guard lock(queue_.mutex_);
        ++queue_.serving_;
    }
    queue_.turn_over_.notify_all();
}

} // namespace c812::host
