// Host lines of the long frames: ":TOVC0200" and any number of bytes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace c812::test {

class LongFrame {
  public:
    // bytes: the frame's length in bytes; byte 2 is the group.
    LongFrame(int group, int bytes) : bytes_(static_cast<std::size_t>(bytes)) { bytes_[2] = group; }
    LongFrame& byte(int j, int value) {
        bytes_.at(static_cast<std::size_t>(j)) = value & 0xFF;
        return *this;
    }
    // A 16-bit field, low byte first.
    LongFrame& word(int j, int value) { return byte(j, value).byte(j + 1, value >> 8); }
    // The line with a line feed; cut keeps only that many characters of it.
    std::string line(std::size_t cut = std::string::npos) const {
        std::string text = ":TOVC0200";
        for (int b : bytes_) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            text += hex;
        }
        return text.substr(0, cut) + "\n";
    }

  private:
    std::vector<int> bytes_;
};

} // namespace c812::test
