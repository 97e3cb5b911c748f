#include "web_events.h"

#include <random>

namespace c812::host {
namespace {

std::string random_run() {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string run;
    for (int i = 0; i < 4; ++i) {
        const unsigned bits = random();
        for (int shift = 0; shift < 32; shift += 4)
            run += kHex[(bits >> shift) & 15];
    }
    return run;
}

} // namespace

EventHub::EventHub(std::size_t capacity) : capacity_(capacity), run_(random_run()) {}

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

std::string event_stream_text(const std::string& run, const PanelEvent& event) {
    return "id: " + run + "-" + std::to_string(event.id) + "\nevent: " + event.type +
           "\ndata: " + event.data + "\n\n";
}

} // namespace c812::host
