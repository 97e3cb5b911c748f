// The file an upload sends, read whole and checked before the board is
// reached: a regular, non-empty file within the board's limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace c812::host {

// The file cannot be uploaded; the message says why.
class UploadFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> read_upload_file(const std::filesystem::path& path);

} // namespace c812::host
