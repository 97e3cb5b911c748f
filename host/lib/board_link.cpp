#include "board_link.h"

#include "command_table.h"

#include <algorithm>

namespace c812::host {
namespace {

// Frames in flight at once: well inside what a board's line buffer holds
// while it is busy with a rebuild.
constexpr std::size_t kWindow = 16;

// Reads that drain the line before a marker: a board that never stops
// talking still gets its marker.
constexpr int kDrainReads = 1000;

// Marker rows: above the few b4 values other indexed queries echo, and never
// two rows in a row, which a late mode table read would answer with.
constexpr int kFirstMarkerRow = 16;
constexpr int kMarkerRows = 256 - kFirstMarkerRow;

Command marker_query(std::uint8_t row) {
    return proto::mode_field_query(mode_fields().front(), row);
}

} // namespace

BoardLink::BoardLink(Transport& transport, std::chrono::milliseconds timeout)
    : transport_(transport), timeout_(timeout), markers_(std::random_device{}()) {}

std::optional<std::string> BoardLink::next_line(Clock::time_point deadline) {
    for (;;) {
        if (std::optional<std::string> line = reader_.next()) {
            if (observer_)
                observer_(*line);
            return line;
        }
        auto now = Clock::now();
        if (now >= deadline)
            return std::nullopt;
        reader_.feed(transport_.read(std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
    }
}

void BoardLink::no_reply() {
    in_step_ = false;
    throw NoReply("no reply from the board within " + std::to_string(timeout_.count()) + " ms");
}

void BoardLink::misfit(const std::string& what, const Reply& reply) {
    in_step_ = false;
    throw BadReply("the board's reply does not fit " + what + ": " + reply_text(reply));
}

void BoardLink::mark_out_of_step() {
    in_step_ = false;
}

Reply BoardLink::next_reply(Clock::time_point deadline, std::vector<std::string>* lines) {
    for (;;) {
        std::optional<std::string> line = next_line(deadline);
        if (!line)
            no_reply();
        if (std::optional<Reply> reply = decode_reply(*line))
            return *reply;
        if (carries_reply(*line)) {
            in_step_ = false;
            throw BadReply("the board's reply does not fit any query: " + *line);
        }
        if (lines != nullptr)
            lines->push_back(*line);
    }
}

void BoardLink::wait_for_start() {
    const Clock::time_point end = deadline();
    for (;;) {
        Reply r = next_reply(end, nullptr);
        if (r.is_ack)
            return;
    }
}

BoardLink::Marker BoardLink::next_marker() {
    auto row = [this] {
        return static_cast<std::uint8_t>(kFirstMarkerRow + markers_() % kMarkerRows);
    };
    Marker m{row(), row()};
    while (m.second == m.first || m.second == static_cast<std::uint8_t>(m.first + 1))
        m.second = row();
    return m;
}

void BoardLink::send_marker(std::string text, const Marker& m) {
    transport_.write(text + encode(marker_query(m.first)) + "\n" + encode(marker_query(m.second)) +
                     "\n");
}

bool BoardLink::is_marker(const std::vector<Reply>& replies, const Marker& m) const {
    const std::size_t n = replies.size();
    return n >= 2 && fits(replies[n - 2], Layout::Indexed, m.first) &&
           fits(replies[n - 1], Layout::Indexed, m.second);
}

void BoardLink::ensure_in_step() {
    if (in_step_)
        return;
    reader_ = LineReader();
    for (int i = 0; i < kDrainReads && !transport_.read(std::chrono::milliseconds(0)).empty();
         ++i) {
    }
    // Whatever was asked before may have changed the selection.
    channel_ = -1;
    output_ = -1;
    const Marker m = next_marker();
    send_marker({}, m);
    const Clock::time_point end = deadline();
    std::vector<Reply> replies;
    for (;;) {
        std::optional<std::string> line = next_line(end);
        if (!line)
            no_reply();
        if (std::optional<Reply> r = decode_reply(*line))
            replies.push_back(*r);
        if (is_marker(replies, m))
            break;
    }
    in_step_ = true;
}

Received BoardLink::exchange(const std::vector<std::string>& lines,
                             std::chrono::milliseconds longer) {
    ensure_in_step();
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    const Marker m = next_marker();
    send_marker(std::move(text), m);
    const Clock::time_point end = deadline() + longer;
    Received received;
    while (!is_marker(received.replies, m))
        received.replies.push_back(next_reply(end, &received.lines));
    received.replies.resize(received.replies.size() - 2);
    return received;
}

const Reply& BoardLink::version() {
    if (!version_) {
        Reply r = query(proto::version_query());
        // 01 major minor 00: the shape of a word reply.
        if (!fits(r, Layout::Word))
            misfit("the version query", r);
        version_ = r;
    }
    return *version_;
}

std::vector<Reply> BoardLink::query_all(const std::vector<Command>& queries) {
    ensure_in_step();
    std::vector<Reply> replies;
    replies.reserve(queries.size());
    // Each reply is due within the timeout of its own query.
    std::vector<Clock::time_point> due;
    due.reserve(queries.size());
    while (replies.size() < queries.size()) {
        std::string text;
        std::size_t first = due.size();
        while (due.size() < queries.size() && due.size() - replies.size() < kWindow) {
            text += encode(queries[due.size()]) + "\n";
            due.push_back({});
        }
        if (!text.empty()) {
            transport_.write(text);
            std::fill(due.begin() + static_cast<long>(first), due.end(), deadline());
        }
        Reply r = next_reply(due[replies.size()], nullptr);
        // A stray acknowledgement (a diagnostic board) is no answer to a query.
        if (!r.is_ack)
            replies.push_back(r);
    }
    return replies;
}

void BoardLink::select_channel(int channel) {
    if (channel == channel_)
        return;
    exchange(proto::select_channel(channel));
    channel_ = channel;
}

void BoardLink::select_output(int output_index) {
    if (output_index == output_) {
        return;
    }
    exchange(proto::select_output(output_index));
    output_ = output_index;
}

} // namespace c812::host
