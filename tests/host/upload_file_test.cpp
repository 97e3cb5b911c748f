// An upload's file is read whole or refused, with the reason, before the
// board is reached.
#include "support/scratch_dir.h"
#include "upload.h"
#include "upload_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace c812::host {
namespace {

namespace fs = std::filesystem;

class UploadFileTest : public testing::Test {
  protected:
    void TearDown() override { fs::remove_all(dir_); }
    fs::path file(const std::string& name, std::size_t size) {
        std::ofstream(dir_ / name, std::ios::binary) << std::string(size, 'x');
        return dir_ / name;
    }
    fs::path dir_ = test::make_scratch_dir("upload-file");
};

TEST_F(UploadFileTest, AFileIsReadWhole) {
    EXPECT_EQ(read_upload_file(file("table.csv", 3000)).size(), 3000u);
}

TEST_F(UploadFileTest, WhatCannotBeUploadedIsRefusedWithItsReason) {
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("/dev/null", dir_ / "device");
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {dir_ / "missing", "cannot read"},
        {dir_ / "sub", "is a directory"},
        {dir_ / "device", "is not a regular file"},
        {file("empty", 0), "is empty"},
    };
    for (const auto& c : cases) {
        try {
            read_upload_file(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const UploadFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.path << ": " << e.what();
        }
    }
}

TEST_F(UploadFileTest, AFileAboveTheBoardsLimitIsRefusedUnread) {
    const fs::path big = dir_ / "big";
    std::ofstream(big).close();
    fs::resize_file(big, kMaxUploadSize + 1);
    EXPECT_THROW(read_upload_file(big), UploadFileError);
}

} // namespace
} // namespace c812::host
