// What the panel's event stream carries: upload progress, the board's
// verdicts, every line the board prints, what a change moved and the
// board's loss and return, in one numbered sequence, each stamped with its
// time. A bounded ring: a long-lived server keeps the latest
// events only, and a reader that fell behind goes on from the oldest kept.
// Each hub names its run, so a page that reconnects to a restarted server
// knows that the numbers began again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace c812::host {

struct PanelEvent {
    std::uint64_t id = 0;
    std::string type; // line, progress, verdict, setting, changed, board
    std::string data; // one JSON object on one line, "time" in it
};

class EventHub {
  public:
    explicit EventHub(std::size_t capacity = 500);

    // Random hex digits, another for every hub.
    const std::string& run() const { return run_; }

    // data gains "time": now, UTC, to the millisecond.
    void publish(std::string type, nlohmann::ordered_json data);
    // The id of the latest event; 0 before the first.
    std::uint64_t last_id() const;
    // The events after id `after`, waiting up to `wait` for one; empty when
    // none came in time or the hub is closed.
    std::vector<PanelEvent> wait_after(std::uint64_t after, std::chrono::milliseconds wait);
    // Wakes every reader for good.
    void close();
    bool closed() const;

  private:
    std::vector<PanelEvent> collect(std::uint64_t after) const;

    const std::size_t capacity_;
    const std::string run_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PanelEvent> events_;
    std::uint64_t next_id_ = 1;
    bool closed_ = false;
};

// One line of JSON; text that is not UTF-8 is replaced, never thrown on.
std::string json_text(const nlohmann::ordered_json& j);

// Hex digits of count random bytes from the kernel (an access token, a
// run's name); throws DeviceError when the kernel has none to give.
std::string random_hex(std::size_t count);

// The event in the stream's text form: id (RUN-N), event and data lines, a
// blank line.
std::string event_stream_text(const std::string& run, const PanelEvent& event);

} // namespace c812::host
