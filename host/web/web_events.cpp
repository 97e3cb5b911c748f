#include "web_events.h"

#include "transport.h"
#include "utc_time.h"

#include <sys/random.h>

namespace c812::host {
namespace {

// Enough to tell one server run from another.
constexpr std::size_t kRunBytes = 16;

} // namespace

std::string json_text(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string random_hex(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        ssize_t n = getrandom(bytes.data() + got, count - got, 0);
        if (n < 0)
            throw DeviceError("no random numbers from the kernel");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

EventHub::EventHub(std::size_t capacity) : capacity_(capacity), run_(random_hex(kRunBytes)) {}

void EventHub::publish(std::string type, nlohmann::ordered_json data) {
    data["time"] = utc_time(std::chrono::system_clock::now());
    std::string text = json_text(data);
    {
        std::lock_guard lock(mutex_);
        events_.push_back({next_id_++, std::move(type), std::move(text)});
        if (events_.size() > capacity_)
            events_.pop_front();
    }
    changed_.notify_all();
}

std::uint64_t EventHub::last_id() const {
    std::lock_guard lock(mutex_);
    return next_id_ - 1;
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
