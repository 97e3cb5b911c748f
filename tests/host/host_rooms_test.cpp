// The host library stands on its own: no file of host/lib includes a header
// of the tool (host/cli) or of the panel (host/web), so applications link it
// without either.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(HostRooms, TheLibraryIncludesNothingOfTheToolOrThePanel) {
    const fs::path host = fs::path(C812_SOURCE_DIR) / "host";
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(host / "lib")) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const fs::path name = fs::path(m[1].str()).filename();
            for (const char* room : {"cli", "web"})
                EXPECT_FALSE(fs::exists(host / room / name))
                    << entry.path().string() << ":" << number << " includes " << m[1] << " of host/"
                    << room;
        }
    }
    EXPECT_GT(files, 0) << "no files under " << (host / "lib").string();
}

} // namespace
