#include "line_reader.h"

namespace c812::host {

void LineReader::end_line() {
    if (!current_.empty())
        complete_.push_back(std::move(current_));
    current_.clear();
}

void LineReader::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            end_line();
        } else if (c != '\0') {
            current_ += c;
            if (current_.size() == kMaxLine)
                end_line();
        }
    }
}

std::optional<std::string> LineReader::next() {
    if (complete_.empty())
        return std::nullopt;
    std::string line = std::move(complete_.front());
    complete_.pop_front();
    return line;
}

} // namespace c812::host
