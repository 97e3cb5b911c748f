// File upload to the board: the stream of 1024-byte blocks with its
// header, sent block by block, each waiting for the board's
// acknowledgement.
#pragma once

#include "board_link.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace c812::host {

struct UploadKind {
    std::string_view name;    // program, table, gpio
    std::string_view file;    // the board's file it replaces
    std::uint8_t function;    // of the upload command
    std::string_view failure; // the board's line when the checksum does not match
};

std::span<const UploadKind> upload_kinds();
const UploadKind* find_upload_kind(std::string_view name);

// The header and the file, padded to whole blocks.
struct UploadStream {
    std::vector<std::uint8_t> bytes;
    std::uint32_t file_size = 0;
    std::uint16_t checksum = 0; // byte sum modulo 65536
    std::size_t blocks() const;
};
// Largest file the stream's 32-bit size field and the board's counters carry.
inline constexpr std::size_t kMaxUploadSize = 0x7FFFFC00;
UploadStream build_upload_stream(std::span<const std::uint8_t> file);

struct UploadProgress {
    std::size_t bytes_sent;
    std::size_t bytes_total;
    double seconds;
};

struct UploadResult {
    bool installed;
    std::string message; // the board's verdict line when it refused the file
};

// Throws NoReply when the board does not accept the command or stops
// acknowledging blocks.
UploadResult upload(BoardLink& link, const UploadKind& kind, const UploadStream& stream,
                    const std::function<void(const UploadProgress&)>& progress);

} // namespace c812::host
