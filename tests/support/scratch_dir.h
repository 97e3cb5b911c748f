// A fresh directory under the temporary directory for a test's files.
#pragma once

#include <filesystem>
#include <string_view>

namespace c812::test {

// Named prefix-XXXXXX; throws when it cannot be made. The caller removes it.
std::filesystem::path make_scratch_dir(std::string_view prefix);

} // namespace c812::test
