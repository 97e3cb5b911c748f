// File upload to the board: the stream of 1024-byte blocks with its
// header, sent block by block, each waiting for the board's
// acknowledgement.
#pragma once

#include "board_link.h"
#include "core/link_format.h"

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
    std::string_view failure; // the board's verdict line when it refuses the file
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
// Largest file the board takes; a larger one is refused before anything is sent.
inline constexpr std::size_t kMaxUploadSize = link::kUploadMaxFileSize;
UploadStream build_upload_stream(std::span<const std::uint8_t> file);

struct UploadProgress {
    std::size_t bytes_sent;
    std::size_t bytes_total;
    double seconds;
};

struct UploadResult {
    bool installed;
    // When the board refused the file: every line it printed during the
    // upload, its reasons and its verdict (the kind's failure line, or
    // "Upload refused: ..." / "Upload abandoned: ..." when it ended the
    // upload before the last block).
    std::vector<std::string> board_lines;
    // abandon said so: the host sent no more blocks, and the board has
    // given the upload up and takes commands again...
    bool abandoned = false;
    // ...unless hurry cut that wait short: then the board may read what it
    // is sent as block data until its idle limit has passed.
    bool still_uploading = false;
};

// Throws NoReply when the board does not accept the command or stops
// acknowledging blocks without a verdict; each acknowledgement is due within
// the link's timeout from the block it answers. abandon, when given, is
// asked before each block; once it says so, nothing more is sent and the
// upload waits until the board gives it up (after its idle limit, when it
// would read a command line as block data no more). hurry, when given, is
// asked during that wait; once it says so, the wait ends at once. The last
// acknowledgement comes after the board has verified and installed the
// file, which it may take ten seconds beyond the timeout for.
UploadResult upload(BoardLink& link, const UploadKind& kind, const UploadStream& stream,
                    const std::function<void(const UploadProgress&)>& progress,
                    const std::function<bool()>& abandon = {},
                    const std::function<bool()>& hurry = {});

} // namespace c812::host
