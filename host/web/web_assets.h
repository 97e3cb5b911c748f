// The panel's page: its HTML, CSS and JavaScript, embedded in the program
// at build time (cmake/embed_files.cmake writes the bytes), served from
// memory so that no request path reaches the file system.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace c812::host {

struct EmbeddedFile {
    std::string_view path; // "/index.html"
    std::string_view bytes;
};

// Defined in the generated source.
std::span<const EmbeddedFile> embedded_files();

struct WebAsset {
    std::string_view content_type;
    std::string_view body;
};

// The file at path ("/" is the page itself); nothing for any other path.
std::optional<WebAsset> find_web_asset(std::string_view path);

} // namespace c812::host
