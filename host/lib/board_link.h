// Talking to the board: command frames and console lines out, replies and
// text back. Every wait ends at the timeout counted from the request it
// waits for (plus what the request is known to take), whatever else the
// board prints meanwhile. Lines are handled by the board in order, so a pair
// of marker queries sent last marks the end of what an exchange produced:
// mode table queries whose replies echo two row numbers chosen at random
// for that exchange. Before the first exchange and after a timeout or a
// reply that does not fit, the link drains the line and waits for such a
// marker pair; nothing the board sent before it counts.
#pragma once

#include "frame_codec.h"
#include "line_reader.h"
#include "transport.h"

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace c812::host {

// The board did not answer in time; the message starts with "no reply".
class NoReply : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A reply that does not answer the query it stands for: garbled, late,
// swapped, or a value its setting cannot have. The message starts with "the
// board's reply does not fit" and shows the reply.
class BadReply : public NoReply {
  public:
    using NoReply::NoReply;
};

// The board answered a request with a failure (a device read or write it
// reports failed); the message carries the board's line.
class BoardRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Received {
    std::vector<Reply> replies;     // acknowledgements and data replies, in order
    std::vector<std::string> lines; // every other line (console output, diagnostics)
};

class BoardLink {
  public:
    using Clock = std::chrono::steady_clock;

    BoardLink(Transport& transport, std::chrono::milliseconds timeout);

    // The acknowledgement a freshly started board sends when it is ready,
    // within the timeout from now.
    void wait_for_start();
    // Sends the lines, then waits until the board has handled them all,
    // longer than the timeout by what the lines are known to take; returns
    // what they produced.
    Received exchange(const std::vector<std::string>& lines, std::chrono::milliseconds longer = {});
    Received exchange(const Command& command, std::chrono::milliseconds longer = {}) {
        return exchange({encode(command)}, longer);
    }
    // Queries that each answer with one data reply, sent a few at a time;
    // their replies in order.
    std::vector<Reply> query_all(const std::vector<Command>& queries);
    Reply query(const Command& query) { return query_all({query}).front(); }

    // The next line from the board (line ends removed); nothing when none
    // came before deadline.
    std::optional<std::string> next_line(Clock::time_point deadline);
    // The end of a wait for a request sent now.
    Clock::time_point deadline() const { return Clock::now() + timeout_; }
    void send_raw(std::string_view bytes) { transport_.write(bytes); }
    // Sees every line as it is read, replies included (the panel's log).
    void observe_lines(std::function<void(const std::string&)> observer) {
        observer_ = std::move(observer);
    }

    // Selection that later channel and output commands act on; sent only
    // when it changes.
    void select_channel(int channel);
    void select_output(int output_index);
    std::chrono::milliseconds timeout() const { return timeout_; }
    // The board's answer to the version query (asked once).
    const Reply& version();

    // Drains the line and waits for a marker pair unless the link is in
    // step with the board; exchange and query_all do this themselves.
    void ensure_in_step();
    // What the board sends next may answer an earlier request (a wait
    // outside exchange and query_all timed out).
    void mark_out_of_step();
    // Throws BadReply for a reply that does not fit what; the link is out
    // of step then.
    [[noreturn]] void misfit(const std::string& what, const Reply& reply);

  private:
    struct Marker {
        std::uint8_t first, second;
    };
    Marker next_marker();
    void send_marker(std::string text, const Marker& marker);
    bool is_marker(const std::vector<Reply>& replies, const Marker& marker) const;
    [[noreturn]] void no_reply();
    Reply next_reply(Clock::time_point deadline, std::vector<std::string>* lines);

    Transport& transport_;
    std::chrono::milliseconds timeout_;
    LineReader reader_;
    std::optional<Reply> version_;
    std::function<void(const std::string&)> observer_;
    int channel_ = -1;
    int output_ = -1;
    bool in_step_ = false;
    std::minstd_rand markers_;
};

} // namespace c812::host
