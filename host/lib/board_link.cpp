#include "board_link.h"

#include "command_table.h"

#include <algorithm>

namespace c812::host {
namespace {

// Frames in flight at once: well inside what a board's line buffer holds
// while it is busy with a rebuild.
constexpr std::size_t kWindow = 16;

} // namespace

BoardLink::BoardLink(Transport& transport, std::chrono::milliseconds timeout)
    : transport_(transport), timeout_(timeout) {}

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

Reply BoardLink::next_reply(Clock::time_point deadline, std::vector<std::string>* lines) {
    for (;;) {
        std::optional<std::string> line = next_line(deadline);
        if (!line)
            throw NoReply("no reply from the board within " + std::to_string(timeout_.count()) +
                          " ms");
        if (std::optional<Reply> reply = decode_reply(*line))
            return *reply;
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

Received BoardLink::exchange(const std::vector<std::string>& lines) {
    const std::string marker = encode(proto::version_query());
    const Reply marker_reply = version();
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    transport_.write(text + marker + "\n");
    const Clock::time_point end = deadline();
    // A version query among the lines answers like the marker; any other
    // reply equal to it would end the exchange early, which no command of
    // the table can produce.
    auto markers = 1 + std::count(lines.begin(), lines.end(), marker);
    Received received;
    while (markers > 0) {
        Reply r = next_reply(end, &received.lines);
        if (r == marker_reply && --markers == 0)
            break;
        received.replies.push_back(r);
    }
    return received;
}

const Reply& BoardLink::version() {
    if (!version_)
        version_ = query(proto::version_query());
    return *version_;
}

std::vector<Reply> BoardLink::query_all(const std::vector<Command>& queries) {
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
