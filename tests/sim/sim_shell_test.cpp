#include "sim/sim_shell.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace c812::sim {
namespace {

namespace fs = std::filesystem;

class SimShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test::make_scratch_dir("c812-shell");
        home = root / "home";
        work = root / "work";
        outside = root / "outside";
        // The directories exist before the shell is built on them.
        for (const fs::path& d : {home, work, outside})
            fs::create_directory(d);
        shell = std::make_unique<SimShell>(home, work);
    }
    void TearDown() override { fs::remove_all(root); }

    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    fs::path root, home, work, outside;
    std::unique_ptr<SimShell> shell;
};

TEST_F(SimShellTest, RemovesMovesAndChmodsInsideItsDirectories) {
    touch(home / "C812_LOGO.bmp");
    touch(work / "C812A_1");
    touch(work / "C812A");
    shell->run("rm " + (home / "C812_LOGO.bmp").string());
    // Relative names resolve against the work directory. The old file goes first, then the
    // numbered one takes its name, so the final check finds the moved file.
    shell->run("rm C812A");
    shell->run("mv C812A_1 C812A");
    shell->run("chmod 640 C812A");
    EXPECT_FALSE(fs::exists(home / "C812_LOGO.bmp"));
    EXPECT_FALSE(fs::exists(work / "C812A_1"));
    ASSERT_TRUE(fs::exists(work / "C812A"));
    // The comparison is exact: 640 is read and write for the owner, read for the group and nothing
    // for others.
    EXPECT_EQ(fs::status(work / "C812A").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(shell->commands(),
              (std::vector<std::string>{"rm " + (home / "C812_LOGO.bmp").string(), "rm C812A",
                                        "mv C812A_1 C812A", "chmod 640 C812A"}));
}

TEST_F(SimShellTest, PathsOutsideAreRecordedButLeftAlone) {
    touch(outside / "keep");
    touch(work / "mine");
    // The list reaches outside by absolute path, by a parent step, and as either end of a move.
    // The last three stay inside or name the directory itself, yet must change nothing either.
    const std::string commands[] = {
        "rm " + (outside / "keep").string(),
        "rm ../outside/keep",
        "mv mine ../outside/mine",
        "mv ../outside/keep stolen",
        "chmod 000 ../outside/keep",
        "rm " + work.string(), // the directory itself
        "rm -f mine",          // options are not interpreted
        "chmod u+x mine",
    };
    for (const std::string& c : commands)
        shell->run(c);
    EXPECT_TRUE(fs::exists(outside / "keep"));
    // Mode 000 would have taken the owner's read permission away.
    EXPECT_NE(fs::status(outside / "keep").permissions() & fs::perms::owner_read, fs::perms::none);
    EXPECT_TRUE(fs::exists(work / "mine"));
    EXPECT_FALSE(fs::exists(work / "stolen"));
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_EQ(shell->commands().size(), std::size(commands));
}

// A home directory whose name holds blanks or shell characters: the program
// quotes it, and the simulated shell reads the quoted word back whole.
TEST_F(SimShellTest, AQuotedHomePathIsOneWord) {
    const fs::path odd = root / "my home $(x)'s";
    fs::create_directory(odd);
    SimShell odd_shell(odd, work);
    touch(odd / "C812_LOGO.bmp");
    odd_shell.run("rm " + shell_word((odd / "C812_LOGO.bmp").string()));
    EXPECT_FALSE(fs::exists(odd / "C812_LOGO.bmp"));
    odd_shell.run("mknod " + shell_word((odd / "C81X_GPIO_Driver").string()) + " c 219 0");
    EXPECT_TRUE(odd_shell.gpio_node_created());
    odd_shell.run("rm 'unterminated");
    EXPECT_EQ(odd_shell.commands().size(), 3u);
}

TEST_F(SimShellTest, RmLeavesDirectoriesAlone) {
    fs::create_directory(work / "dir");
    shell->run("rm dir");
    EXPECT_TRUE(fs::is_directory(work / "dir"));
}

TEST_F(SimShellTest, SymbolicLinkOutIsNotFollowed) {
    touch(outside / "keep");
    fs::create_symlink(outside, work / "link");
    // By its text this path lies inside the work directory; only resolving the link shows that the
    // file is outside.
    shell->run("rm link/keep");
    EXPECT_TRUE(fs::exists(outside / "keep"));
}

// rm and mv act on a link itself wherever it points, as on the board; a
// link on the way to a path is still resolved.
TEST_F(SimShellTest, RmAndMvTakeALinkItselfNotItsTarget) {
    touch(outside / "keep");
    fs::create_directory(outside / "dir");
    const struct {
        const char* link;
        fs::path target;
        const char* command;
        const char* gone;
        const char* there;
    } cases[] = {
        {"C812A_1", outside / "keep", "rm C812A_1", "C812A_1", nullptr},
        {"netrun_1.sh", outside / "missing", "rm netrun_1.sh", "netrun_1.sh", nullptr},
        {"to_dir", outside / "dir", "rm to_dir", "to_dir", nullptr},
        {"moved_1", outside / "keep", "mv moved_1 moved", "moved_1", "moved"},
    };
    for (const auto& c : cases) {
        fs::create_symlink(c.target, work / c.link);
        shell->run(c.command);
        EXPECT_FALSE(fs::is_symlink(work / c.gone)) << c.command;
        if (c.there != nullptr) {
            EXPECT_TRUE(fs::is_symlink(work / c.there)) << c.command;
        }
    }
    EXPECT_TRUE(fs::exists(outside / "keep"));
    EXPECT_TRUE(fs::is_directory(outside / "dir"));
}

TEST_F(SimShellTest, RemembersTheGpioModuleLoadAndNode) {
    EXPECT_FALSE(shell->gpio_module_loaded());
    EXPECT_FALSE(shell->gpio_node_created());
    // The test creates neither the node nor the module file, so the flags follow from the command
    // text alone.
    shell->run("mknod " + (home / "C81X_GPIO_Driver").string() + " c 219 0");
    shell->run("chmod 777 C81X_GPIO_Driver.ko");
    EXPECT_TRUE(shell->gpio_node_created());
    // Changing the module's mode and creating the node do not count as loading it; only insmod
    // does.
    EXPECT_FALSE(shell->gpio_module_loaded());
    shell->run("insmod ./C81X_GPIO_Driver.ko");
    EXPECT_TRUE(shell->gpio_module_loaded());
}

TEST_F(SimShellTest, OtherNodesAndModulesAreOnlyRecorded) {
    // Each command differs from the accepted form in one respect: the node's path, its major
    // number of 220 instead of 219, or the module's name.
    shell->run("mknod /home/other c 219 0");
    shell->run("mknod " + (home / "C81X_GPIO_Driver").string() + " c 220 0");
    shell->run("insmod ./other.ko");
    EXPECT_FALSE(shell->gpio_node_created());
    EXPECT_FALSE(shell->gpio_module_loaded());
    EXPECT_EQ(shell->commands().size(), 3u);
}

} // namespace
} // namespace c812::sim
