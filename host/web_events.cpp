#include "web_events.h"

namespace c812::host {

void EventHub::publish(std::string type, std::string data) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({next_id_++, std::move(type), std::move(data)});
        if (events_.size() > capacity_)
            events_.pop_front();
    }
    changed_.notify_all();
}

std::vector<PanelEvent> EventHub::collect(std::uint64_t after) const {
    std::vector<PanelEvent> out;
    for (const PanelEvent& e : events_) {
        if (e.id > after)
            out.push_back(e);
    }
    return out;
}

std::vector<PanelEvent> EventHub::wait_after(std::uint64_t after, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return closed_ || next_id_ - 1 > after; });
    if (closed_)
        return {};
    return collect(after);
}

void EventHub::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool EventHub::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::string event_stream_text(const PanelEvent& event) {
    return "id: " + std::to_string(event.id) + "\nevent: " + event.type + "\ndata: " + event.data +
           "\n\n";
}

} // namespace c812::host
