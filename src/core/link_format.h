// What travels on the host line, shared by the board and the host tool: the
// frame header, the reply prefix, hex digits, the upload stream layout and
// the size of the mode table the board keeps and the host reads row by row.
#pragma once

#include <cstddef>

namespace c812::link {

inline constexpr char kFrameHeader[] = ":TOVC0200";
inline constexpr std::size_t kFrameBytes = 8;
// The acknowledgement is the prefix alone; a data reply adds four bytes.
inline constexpr char kReplyPrefix[] = ":FRVC06";
inline constexpr std::size_t kReplyBytes = 4;

// The value of one hex digit of a frame or reply; -1 for any other character.
inline constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Upload stream: 1024-byte blocks; the first starts with a 128-byte header
// holding the file size (big-endian, 32 bits) and the byte sum of the file
// modulo 65536 (big-endian, 16 bits).
inline constexpr std::size_t kUploadBlockSize = 1024;
inline constexpr std::size_t kUploadHeaderSize = 128;
inline constexpr std::size_t kUploadSizeOffset = 48;
inline constexpr std::size_t kUploadChecksumOffset = 80;
// Largest file the board takes; the host refuses a larger one before sending.
inline constexpr std::size_t kUploadMaxFileSize = 64 * 1024 * 1024;
// An upload with no byte arriving for this long is abandoned by the board.
inline constexpr int kUploadIdleLimitMs = 10000;

// Rows of the signal mode table.
inline constexpr int kModeTableRows = 250;

} // namespace c812::link
