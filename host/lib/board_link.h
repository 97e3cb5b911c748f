// Talking to the board: command frames and console lines out, replies and
// text back. Every wait ends at the timeout counted from the request it
// waits for, whatever else the board prints meanwhile. Lines are handled by
// the board in order, so a version query sent last marks the end of what an
// exchange produced.
#pragma once

#include "frame_codec.h"
#include "line_reader.h"
#include "transport.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace c812::host {

// The board did not answer in time; the message starts with "no reply".
class NoReply : public std::runtime_error {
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
    // Sends the lines, then waits until the board has handled them all;
    // returns what they produced.
    Received exchange(const std::vector<std::string>& lines);
    Received exchange(const Command& command) { return exchange({encode(command)}); }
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

  private:
    Reply next_reply(Clock::time_point deadline, std::vector<std::string>* lines);

    Transport& transport_;
    std::chrono::milliseconds timeout_;
    LineReader reader_;
    std::optional<Reply> version_;
    std::function<void(const std::string&)> observer_;
    int channel_ = -1;
    int output_ = -1;
};

} // namespace c812::host
