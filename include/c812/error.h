/// @file
/// @brief The one exception type of the library and its categories.
#pragma once

#include "c812/export.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace c812::host {

/// What kind of failure an Error reports. The values are the exit statuses
/// c812ctl ends with for the same failure, so a program that wraps the
/// library can exit as the tool does.
enum class ErrorCategory : int {
    /// The call itself is wrong: an unsupported baud rate, neither port nor
    /// simulated board, a board file the simulated board refuses, a call
    /// made from inside the board's own line observer.
    usage = 2,
    /// A value, file or request was refused, by the library before anything
    /// was sent (unknown name, out of range, unreadable file) or by the
    /// board (a setting it kept at another value, a console request or an
    /// upload it refused: its lines are in Error::board_lines()).
    refused = 3,
    /// The board did not answer within the timeout of a request, or sent a
    /// reply that does not fit it.
    no_reply = 4,
    /// The line to the board failed: the serial port cannot be opened or
    /// used, or the simulated board cannot be started or has ended.
    line = 5,
};

/// "usage", "refused", "no reply" or "line".
C812_HOST_API std::string_view category_name(ErrorCategory category) noexcept;

/// Every failure of the library. what() says what went wrong in one line,
/// as c812ctl prints it.
class C812_HOST_API Error : public std::runtime_error {
  public:
    Error(ErrorCategory category, const std::string& message,
          std::vector<std::string> board_lines = {});

    ErrorCategory category() const noexcept { return category_; }
    /// The exit status c812ctl ends with for this failure.
    int exit_status() const noexcept { return static_cast<int>(category_); }
    /// What the board printed about the failure (an upload it refused, a
    /// console request it rejected); empty when it said nothing.
    const std::vector<std::string>& board_lines() const noexcept { return *board_lines_; }

  private:
    ErrorCategory category_;
    // Shared, so that copying an exception never throws.
    std::shared_ptr<const std::vector<std::string>> board_lines_;
};

} // namespace c812::host
