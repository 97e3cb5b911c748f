// Host lines and board replies as they travel on the console.
#pragma once

#include <string>

namespace c812::test {

// ":TOVC0200" with bytes 0, 1 and 7 zero and bytes 2..6 as given, upper-case hex, and a
// line feed.
std::string frame(int group, int function, int b4 = 0, int b5 = 0, int b6 = 0);
// ":FRVC06" and the four reply bytes in lower-case hex, with a line feed.
std::string reply(int b0, int b1, int b2, int b3);

inline constexpr const char* kAck = ":FRVC06\n";

} // namespace c812::test
