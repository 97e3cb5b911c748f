/*
 * Formats console lines in fixed buffers, cutting each argument to its low byte so that it fills
 * exactly two hex digits: 0x19A goes out as 9A and the line keeps its length.
 */
#include "support/host_frames.h"

#include <cstdio>

namespace c812::test {

std::string frame(int group, int function, int b4, int b5, int b6) {
    char text[32];
    std::snprintf(text, sizeof text, ":TOVC02000000%02X%02X%02X%02X%02X00\n", group & 0xFF,
                  function & 0xFF, b4 & 0xFF, b5 & 0xFF, b6 & 0xFF);
    return text;
}

std::string reply(int b0, int b1, int b2, int b3) {
    char text[24];
    std::snprintf(text, sizeof text, ":FRVC06%02x%02x%02x%02x\n", b0 & 0xFF, b1 & 0xFF, b2 & 0xFF,
                  b3 & 0xFF);
    return text;
}

} // namespace c812::test
