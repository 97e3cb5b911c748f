#include "whole_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace c812::host {

std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            const std::string& text) {
    const std::filesystem::path part = path.string() + ".part";
    std::error_code ec;
    {
        std::ofstream out(part, std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) {
            const std::string why = std::strerror(errno);
            std::filesystem::remove(part, ec);
            return "cannot write " + path.string() + ": " + why;
        }
    }
    std::filesystem::rename(part, path, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(part, ec);
        return "cannot write " + path.string() + ": " + why;
    }
    return std::nullopt;
}

} // namespace c812::host
