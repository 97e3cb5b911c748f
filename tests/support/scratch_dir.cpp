/*
 * Creates a uniquely named directory: mkdtemp writes the final name over the X characters in
 * pattern, which is why pattern is what gets returned.
 */
#include "support/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace c812::test {

std::filesystem::path make_scratch_dir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace c812::test
