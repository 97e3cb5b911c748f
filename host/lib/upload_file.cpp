#include "upload_file.h"

#include "upload.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace c812::host {

std::vector<std::uint8_t> read_upload_file(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec)
        throw UploadFileError("cannot read " + name + ": " + ec.message());
    if (std::filesystem::is_directory(st))
        throw UploadFileError(name + " is a directory, not a file to upload");
    if (!std::filesystem::is_regular_file(st))
        throw UploadFileError(name + " is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw UploadFileError("cannot read " + name + ": " + ec.message());
    if (size == 0)
        throw UploadFileError(name + " is empty: the board would install an empty file");
    if (size > kMaxUploadSize)
        throw UploadFileError(name + ": " + std::to_string(size) +
                              " bytes is above the board's limit of " +
                              std::to_string(kMaxUploadSize) + " bytes");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(size)))
        throw UploadFileError("cannot read " + name + ": " + std::strerror(errno));
    return file;
}

} // namespace c812::host
