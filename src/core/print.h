// Text output on the host line (standard output) and the error stream.
#pragma once

namespace c812 {

// printf semantics.
[[gnu::format(printf, 1, 2)]] void print(const char* format, ...);
// puts semantics: the text and a line feed.
void print_line(const char* text);
[[gnu::format(printf, 1, 2)]] void print_err(const char* format, ...);

} // namespace c812
