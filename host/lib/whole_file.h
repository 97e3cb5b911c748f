// Files written whole or not at all, so that a failed write never leaves
// half a file where a whole one was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace c812::host {

// Writes a temporary file beside path, then renames it over path; the
// reason when it cannot (nothing is left behind then).
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            const std::string& text);

} // namespace c812::host
