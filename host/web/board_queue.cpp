#include "board_queue.h"

namespace c812::host {

BoardQueue::Turn::Turn(BoardQueue& queue, Use use) : queue_(queue), upload_(use == Use::Upload) {
    std::unique_lock lock(queue_.mutex_);
    if (queue_.uploading_)
        return;
    if (upload_)
        queue_.uploading_ = true;
    taken_ = true;
    const std::uint64_t ticket = queue_.next_ticket_++;
    queue_.turn_over_.wait(lock, [&] { return queue_.serving_ == ticket; });
}

BoardQueue::Turn::~Turn() {
    if (!taken_)
        return;
    {
        std::lock_guard lock(queue_.mutex_);
        ++queue_.serving_;
        if (upload_)
            queue_.uploading_ = false;
    }
    queue_.turn_over_.notify_all();
}

bool BoardQueue::uploading() const {
    std::lock_guard lock(mutex_);
    return uploading_;
}

} // namespace c812::host
