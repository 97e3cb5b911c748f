#include "web_assets.h"

namespace c812::host {
namespace {

std::string_view content_type(std::string_view path) {
    auto ends_with = [&](std::string_view suffix) {
        return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
    };
    if (ends_with(".html"))
        return "text/html; charset=utf-8";
    if (ends_with(".css"))
        return "text/css; charset=utf-8";
    if (ends_with(".js"))
        return "text/javascript; charset=utf-8";
    if (ends_with(".svg"))
        return "image/svg+xml";
    return "application/octet-stream";
}

} // namespace

std::optional<WebAsset> find_web_asset(std::string_view path) {
    if (path == "/")
        path = "/index.html";
    for (const EmbeddedFile& f : embedded_files()) {
        if (f.path == path)
            return WebAsset{content_type(path), f.bytes};
    }
    return std::nullopt;
}

} // namespace c812::host
