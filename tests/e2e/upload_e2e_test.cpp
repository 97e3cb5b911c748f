// Uploads over the host line to the built program, as a host application sends them.
#include "e2e/program_runner.h"
#include "support/upload_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

namespace c812::e2e {
namespace {

using test::upload_blocks;

constexpr const char* kAck = ":FRVC06";

// What differs between the kinds of upload: the function number in the 0x9A frame, the name of the
// installed file, the error text on a refusal, and a maker of a valid file of a given size.
struct UploadType {
    const char* name;
    int function;
    const char* installed;
    const char* error;
    std::string (*make)(std::size_t size);
    std::size_t smallest; // the least a file of the type can be
};

std::string table_of(std::size_t size) {
    return test::mode_table_of_size(size);
}

const UploadType kTypes[] = {
    {"Program", 1, "C812A", "Firmware error", &test::native_program, 64},
    {"ModeTable", 2, "ORVANTA_SigModeTBL.csv", "Format TBL error", &table_of, 91},
    {"GpioModule", 4, "C81X_GPIO_Driver.ko", "GPIO Driver error", &test::native_kernel_module, 64},
};

// The host's side of the protocol: the command, its acknowledgement, then one
// block at a time, each acknowledged before the next goes out.
class Host {
  public:
    explicit Host(ProgramRunner& p) : p_(p) {}
    // Returns false when an acknowledgement did not come.
    bool upload(int function, const std::vector<std::string>& blocks,
                std::size_t blocks_to_send = SIZE_MAX) {
        // The output accumulates over the whole run, and kAck is also the beginning of query
        // replies such as ":FRVC0601015f00". Counting starts from what is already there, so only a
        // new acknowledgement lets the upload go on.
        std::size_t acks = p_.count(kAck);
        p_.send(frame(0x9A, function));
        if (!p_.wait_for_count(kAck, ++acks))
            return false;
        // A blocks_to_send below the number of blocks leaves the upload unfinished on purpose; the
        // default sends them all.
        for (std::size_t i = 0; i < blocks.size() && i < blocks_to_send; ++i) {
            p_.send_raw(blocks[i]);
            if (!p_.wait_for_count(kAck, ++acks))
                return false;
        }
        return true;
    }

  private:
    ProgramRunner& p_;
};

struct TypeOnLine {
    const UploadType* type;
    Line line;
};

class UploadE2eTest : public ::testing::TestWithParam<TypeOnLine> {};

TEST_P(UploadE2eTest, EveryBlockIsAcknowledgedAndTheInstalledFileIsTheUploadedOne) {
    const UploadType& t = *GetParam().type;
    ProgramRunner p({"--sim", "--fast-clock"}, GetParam().line);
    ASSERT_TRUE(p.wait_for(kAck)) << p.output();
    Host host(p);
    // The sizes sit around block limits. With 128 bytes added, 896 fills one 1024-byte block
    // exactly, 897 needs a second, and 1920 fills two. The smallest valid file is 64 or 91 bytes,
    // so 0 and 1 are refused for each type and 100 is accepted.
    for (std::size_t size : {0u, 1u, 100u, 896u, 897u, 1920u, 300000u}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string before = file_of(p.dir() / t.installed);
        // Taken anew for each size, because error texts from earlier sizes stay in the output.
        const std::size_t errors = p.count(t.error);
        if (size < t.smallest) {
            // Too small to be a file of its type: refused after its one block.
            ASSERT_TRUE(host.upload(t.function, upload_blocks(std::string(size, '\x7F'))));
            EXPECT_TRUE(p.wait_for_count(t.error, errors + 1)) << p.output();
            EXPECT_EQ(file_of(p.dir() / t.installed), before);
            continue;
        }
        const std::string file = t.make(size);
        const auto blocks = upload_blocks(file);
        // Rounds size + 128 up to whole blocks: 300000 gives 301151 / 1024 = 294.
        EXPECT_EQ(blocks.size(), (size + 128 + 1023) / 1024);
        ASSERT_TRUE(host.upload(t.function, blocks)) << p.output();
        EXPECT_EQ(p.count(t.error), errors) << p.output();
        // Compared as a bool, so a mismatch does not print up to 300000 bytes of file content.
        EXPECT_TRUE(file_of(p.dir() / t.installed) == file) << "installed file differs";
    }
    // Back in command handling.
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");

    // A wrong checksum: the type's error, and the installed file stays.
    const std::string installed = file_of(p.dir() / t.installed);
    // The size and the data are right and only the lowest bit of the checksum is flipped, so
    // nothing but the checksum can cause the refusal.
    const std::string file = t.make(5000);
    const std::size_t errors = p.count(t.error);
    ASSERT_TRUE(host.upload(
        t.function,
        upload_blocks(file, 5000, static_cast<std::uint16_t>(test::upload_checksum(file) ^ 1))));
    EXPECT_TRUE(p.wait_for_count(t.error, errors + 1));
    EXPECT_EQ(file_of(p.dir() / t.installed), installed);
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
}

// The parameters point into kTypes, which has static storage and so outlives the test run.
INSTANTIATE_TEST_SUITE_P(
    TypesAndLines, UploadE2eTest,
    ::testing::Values(TypeOnLine{&kTypes[0], Line::Pipe}, TypeOnLine{&kTypes[0], Line::Terminal},
                      TypeOnLine{&kTypes[1], Line::Pipe}, TypeOnLine{&kTypes[1], Line::Terminal},
                      TypeOnLine{&kTypes[2], Line::Pipe}, TypeOnLine{&kTypes[2], Line::Terminal}),
    [](const auto& info) {
        return std::string(info.param.type->name) +
               (info.param.line == Line::Pipe ? "OnAPipe" : "OnATerminal");
    });

TEST(UploadE2e, TheLogsHoldTheirExactLines) {
    ProgramRunner p({"--sim", "--fast-clock"});
    ASSERT_TRUE(p.wait_for(kAck));
    const std::string module = test::native_kernel_module(3000);
    const unsigned sum = test::upload_checksum(module);
    ASSERT_TRUE(Host(p).upload(4, upload_blocks(module)));
    // The descriptor number can differ between runs, so it is replaced by N before the logs are
    // compared; the rest must match to the byte.
    auto any_fd = [](const std::string& text) {
        return std::regex_replace(text, std::regex("fd = [0-9]+"), "fd = N");
    };
    char expected[256];
    // Block_Num covers the file and 128 bytes more: 3128 bytes take four 1024-byte blocks.
    std::snprintf(expected, sizeof expected,
                  "GPIO_Driver_C812A_Update_Func : File_Size = 3000, Block_Num = 4,CheckSum = "
                  "0x%X, File fd = N\r\n",
                  sum);
    EXPECT_EQ(any_fd(file_of(p.dir() / "MYGPIODriverLOG.TXT")), expected);
    // The check counts the blocks of the file alone, where 3000 bytes take three, beside the four
    // received. Both checksums must equal the one computed here.
    std::snprintf(expected, sizeof expected,
                  "GPIO_Driver_C812A_Update_End_Check : File_Size = 3000, Check_Block_Num = "
                  "3,Update_Block_Count = 4,UpdateCheckSum = 0x%X, ReadCheckSum = 0x%X, fd = N\r\n",
                  sum, sum);
    EXPECT_EQ(any_fd(file_of(p.dir() / "CHECK_GPIO_Driver_LOG.TXT")), expected);
}

TEST(UploadE2e, TheNextStartLoadsAFreshlyUploadedModeTable) {
    std::string table = file_of(C812_MODE_TABLE);
    // Counts all lines, of which one is not a mode row. If the shipped table had 100 lines, its
    // rows would run from 0 to 98, the added one would be 99, and the next start would have to
    // report 100 rows.
    int rows = 0;
    for (char c : table)
        rows += c == '\n';
    // One row more than the shipped table, with a line length no other row has.
    table += std::to_string(rows - 1) +
             ",1125,2,0,2345,4,1920x1080p60,1920,1080,0,6000,3,192,41,44,5,0,0,148.5,0,2,0,0,"
             "1777778\n";
    std::filesystem::path dir;
    {
        ProgramRunner p({"--sim", "--fast-clock"});
        // The directory has to outlive this runner, because the second one starts in it. The
        // enclosing block ends the first runner before that, and the test removes the directory
        // itself at the end.
        p.keep_dir();
        dir = p.dir();
        ASSERT_TRUE(p.wait_for(kAck));
        ASSERT_TRUE(Host(p).upload(2, upload_blocks(table)));
        p.send("quit");
        EXPECT_EQ(p.wait_exit(), 1);
    }
    EXPECT_EQ(file_of(dir / "ORVANTA_SigModeTBL.csv"), table);
    ProgramRunner next({"--sim", "--fast-clock"}, Line::Pipe, dir);
    ASSERT_TRUE(next.wait_for(kAck));
    EXPECT_NE(next.output().find("Load_Imode_TBL imode_p = " + std::to_string(rows) + "\r\n"),
              std::string::npos)
        << next.output();
    // 2345 is the line length of the added row, so this answer can come only from the uploaded
    // table.
    EXPECT_EQ(next.query(frame(0x74, 11, rows - 1)), indexed_reply(rows - 1, 2345));
    next.send("quit");
    EXPECT_EQ(next.wait_exit(), 1);
    std::filesystem::remove_all(dir);
}

class StalledUploadTest : public ::testing::TestWithParam<Line> {};

// The host sends two blocks and half of the third, then nothing more.
TEST_P(StalledUploadTest, AHostThatStopsGetsCommandHandlingBackAfterTheBound) {
    ProgramRunner p({"--sim", "--fast-clock"}, GetParam());
    ASSERT_TRUE(p.wait_for(kAck));
    // Gives the test a known installed program, to show that the abandoned upload leaves it
    // untouched.
    std::ofstream(p.dir() / "C812A") << "the installed program";
    const auto blocks = upload_blocks(test::native_program(5000));
    // Both full blocks are acknowledged before the partial one goes out, so the program is waiting
    // in the middle of the third block when the data stops.
    ASSERT_TRUE(Host(p).upload(1, blocks, 2));
    p.send_raw(blocks[2].substr(0, 500));
    // The limit of 30 s leaves room beyond the 10 s that the message names.
    ASSERT_TRUE(p.wait_for("Upload abandoned: no data for 10 s", std::chrono::seconds(30)))
        << p.output();
    EXPECT_FALSE(std::filesystem::exists(p.dir() / "C812A_1"));
    EXPECT_EQ(file_of(p.dir() / "C812A"), "the installed program");
    // An answer here shows that the 500 bytes already sent are not taken as part of the next
    // command.
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    p.send("quit");
    EXPECT_EQ(p.wait_exit(), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledUploadTest, ::testing::Values(Line::Pipe, Line::Terminal),
                         [](const auto& info) {
                             return info.param == Line::Pipe ? "OnAPipe" : "OnATerminal";
                         });

TEST(UploadE2e, AHostThatClosesTheLineHalfwayLeavesNoPartialFile) {
    ProgramRunner p({"--sim", "--fast-clock"});
    ASSERT_TRUE(p.wait_for(kAck));
    const auto blocks = upload_blocks(test::native_program(5000));
    // A program of 5000 bytes makes six blocks, since 5128 bytes are just over five, so three of
    // them are half the upload.
    ASSERT_TRUE(Host(p).upload(1, blocks, 3));
    p.close_input();
    ASSERT_TRUE(p.wait_for("Upload abandoned: end of input")) << p.output();
    EXPECT_FALSE(std::filesystem::exists(p.dir() / "C812A_1"));
    // Nothing was installed before in this run, so the final name must be absent as well as
    // C812A_1.
    EXPECT_FALSE(std::filesystem::exists(p.dir() / "C812A"));
}

// The board runs as root: a link planted at a name the program creates (the
// upload's temporary file, the logs and their temporary names, the logo's
// temporary file) or at an installed name must change no file elsewhere, and
// what is installed is a regular file.
TEST(UploadE2e, LinksPlantedAtTheProgramsFileNamesAreNeverFollowed) {
    ProgramRunner p({"--sim", "--fast-clock"});
    ASSERT_TRUE(p.wait_for(kAck));
    namespace fs = std::filesystem;
    const fs::path outside = p.dir() / "outside";
    std::ofstream(outside) << "not the board's";
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path logo = p.dir() / "home" / "C812_LOGO.bmp";
    const std::vector<fs::path> planted = {
        p.dir() / "ORVANTA_SigModeTBL_1.csv",
        p.dir() / "MYTBLLOG.TXT",
        p.dir() / "MYTBLLOG.TXT.part",
        p.dir() / "CHECK_TBL_LOG.TXT",
        p.dir() / "CHECK_TBL_LOG.TXT.part",
        logo.string() + ".part",
        logo,
    };
    for (const fs::path& name : planted)
        fs::create_symlink(outside, name);

    const std::string table = test::mode_table_of_size(2000);
    ASSERT_TRUE(Host(p).upload(2, upload_blocks(table))) << p.output();
    p.send(frame(0x6B, 8, 1)); // channel 1: a 640 x 360 capture
    const std::size_t acks = p.count(kAck);
    p.send(frame(0x95, 25, 0, 1));
    ASSERT_TRUE(p.wait_for_count(kAck, acks + 1, kLongestWait)) << p.output();

    EXPECT_EQ(file_of(outside), "not the board's");
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file_of(p.dir() / "ORVANTA_SigModeTBL.csv"), table);
    for (const fs::path& name : {p.dir() / "MYTBLLOG.TXT", p.dir() / "CHECK_TBL_LOG.TXT", logo}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
        EXPECT_GT(fs::file_size(name), 0u) << name;
    }
    for (const fs::path& name :
         {p.dir() / "ORVANTA_SigModeTBL_1.csv", p.dir() / "MYTBLLOG.TXT.part",
          p.dir() / "CHECK_TBL_LOG.TXT.part", fs::path(logo.string() + ".part")})
        EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name;
}

} // namespace
} // namespace c812::e2e
