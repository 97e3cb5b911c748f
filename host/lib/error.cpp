// The library's one exception type and its version.
#include "c812/error.h"
#include "c812/version.h"

namespace c812::host {

std::string_view category_name(ErrorCategory category) noexcept {
    switch (category) {
    case ErrorCategory::usage:
        return "usage";
    case ErrorCategory::refused:
        return "refused";
    case ErrorCategory::no_reply:
        return "no reply";
    case ErrorCategory::line:
        break;
    }
    return "line";
}

Error::Error(ErrorCategory category, const std::string& message,
             std::vector<std::string> board_lines)
    : std::runtime_error(message), category_(category),
      board_lines_(std::make_shared<const std::vector<std::string>>(std::move(board_lines))) {}

std::string_view library_version() noexcept {
    return C812_HOST_VERSION;
}

} // namespace c812::host
