#include "platform/shell.h"

#include "platform/linux_shell.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace c812 {
namespace {

// Each text comes back from a real shell as the one word it was, and nothing
// in it runs.
TEST(ShellWord, ReadsBackAsTheSameWordFromARealShell) {
    const std::filesystem::path dir = test::make_scratch_dir("c812-shell-word");
    const std::filesystem::path out = dir / "word";
    const std::filesystem::path ran = dir / "ran";
    const std::string texts[] = {
        "/home/C812_LOGO.bmp",
        "/home/my logo",
        "it's",
        "$(touch " + ran.string() + ")",
        "`touch " + ran.string() + "`;rm -rf x|y&z",
        "a\"b\\c*?~",
        "",
        "'",
    };
    LinuxShell shell;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        shell.run("printf %s " + shell_word(text) + " > " + shell_word(out.string()));
        std::ifstream in(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
    EXPECT_EQ(shell_word("/home/C812_LOGO.bmp"), "/home/C812_LOGO.bmp") << "plain paths stay plain";
    EXPECT_FALSE(std::filesystem::exists(ran));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace c812
