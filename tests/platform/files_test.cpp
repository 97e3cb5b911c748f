#include "platform/files.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

namespace c812 {
namespace {

namespace fs = std::filesystem;

std::string file_at(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::make_scratch_dir("c812-files");
        outside = dir / "outside";
        std::ofstream(outside) << "not yours";
        fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The file a planted link points at is as it was.
    void expect_outside_untouched() const {
        EXPECT_EQ(file_at(outside), "not yours");
        EXPECT_EQ(fs::status(outside).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }

    fs::path dir;
    fs::path outside;
};

// The program runs as root on the board: a link planted at the name of a
// file it creates must not make it truncate or re-mode another file.
TEST_F(FilesTest, CreatingNeverFollowsALinkPlantedAtTheName) {
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
        const fs::path name = dir / "C812A_1";
        if (symbolic)
            fs::create_symlink(outside, name);
        else
            fs::create_hard_link(outside, name);
        const int fd = files::create(name.string(), 0640);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(files::write_all(fd, "new", 3));
        EXPECT_TRUE(files::flush_and_close(fd));
        expect_outside_untouched();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(file_at(name), "new");
        EXPECT_EQ(fs::status(name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::remove(name);
    }
}

TEST_F(FilesTest, AWholeFileReplacesTheOldOneAndALinkAtEitherName) {
    const fs::path log = dir / "MYLOG.TXT";
    fs::create_symlink(outside, log);
    fs::create_symlink(outside, files::temporary_name(log.string()));
    EXPECT_EQ(files::write_whole(log.string(), "line\r\n", 0644), 0);
    expect_outside_untouched();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
    EXPECT_EQ(file_at(log), "line\r\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(files::temporary_name(log.string()))));
}

TEST_F(FilesTest, AFileThatCannotBeWrittenWholeLeavesTheOldOneAndNoTemporary) {
    const fs::path file = dir / "out.png";
    std::ofstream(file) << "old picture";
    // A full file system, as the program sees it: writes stop at 16 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = files::write_whole(file.string(), std::string(1000, 'x'), 0644);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(file_at(file), "old picture");
    EXPECT_FALSE(fs::exists(files::temporary_name(file.string())));

    EXPECT_EQ(files::write_whole((dir / "missing" / "x.png").string(), "x", 0644), ENOENT);
}

} // namespace
} // namespace c812
