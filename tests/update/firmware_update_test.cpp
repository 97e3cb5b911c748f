/*
 * Drives whole uploads through the command loop and checks the console answers, the files left in
 * the working directory and the terminal modes. A test queues a command frame, lets
 * Communicate_Device_RW() switch to upload mode, then queues the blocks and calls it again.
 * Function 1 uploads the program, 2 the mode table and 4 the kernel module; the data goes to a
 * file with _1 in its name before it replaces the installed one. Uploads that are installed,
 * refused or abandoned must all end in line mode.
 */
#include "update/firmware_update.h"

#include "core/globals.h"
#include "hostlink/framing.h"
#include "support/host_frames.h"
#include "support/sim_fixture.h"
#include "support/upload_stream.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sys/stat.h>

namespace c812::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The exact flags expected after an upload. They differ from what SetUp() starts with (ISIG is
// gone, BRKINT, INPCK and ISTRIP are added), so a terminal that was never touched does not pass
// for one put back in line mode.
constexpr tcflag_t kLineModes = ICANON | ECHOE;
constexpr tcflag_t kLineInput = BRKINT | INPCK | ISTRIP | ICRNL | IXON;

std::string acks(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += kAck;
    return text;
}

class FirmwareUpdateTest : public SimFixture {
  protected:
    // The console must count as a terminal, or it refuses to get or set attributes and the mode
    // checks would see no change. start_up() is not called; uploads run on the state that reset()
    // leaves.
    void SetUp() override {
        console.is_terminal = true;
        console.attributes.c_lflag = ISIG | ICANON | ECHOE;
        console.attributes.c_iflag = ICRNL | IXON;
    }

    // The upload command and then the blocks, as the host sends them; what the board answered.
    std::string upload(int function, const std::vector<std::string>& blocks) {
        console.send(frame(0x9A, function));
        // Handles the command before any block is queued, since text already waiting behind the
        // command is dropped as the rest of its line.
        Communicate_Device_RW();
        for (const std::string& block : blocks)
            console.send(block);
        Communicate_Device_RW();
        return console.take_out();
    }

    // A missing file reads as an empty string, so comparing with non-empty contents also shows
    // that the file is there.
    std::string file(const std::string& name) const {
        std::ifstream in(work_dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void put(const std::string& name, const std::string& text) const {
        std::ofstream(work_dir / name, std::ios::binary) << text;
    }
    unsigned mode_of(const std::string& name) const {
        struct stat st {};
        // st starts zeroed, so a file that is missing gives mode 0 and fails the comparison. The
        // mask removes the file type and keeps the permission bits.
        stat((work_dir / name).c_str(), &st);
        return st.st_mode & 07777;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(work_dir / name); }
    // The descriptor a log line names is whatever the system gave.
    static std::string any_fd(const std::string& line) {
        return std::regex_replace(line, std::regex("fd = [0-9]+"), "fd = N");
    }
    void expect_back_in_line_mode() {
        EXPECT_EQ(g.Firmware_C812A_Update, 0);
        EXPECT_EQ(console.attributes.c_lflag, kLineModes);
        EXPECT_EQ(console.attributes.c_iflag, kLineInput);
    }
};

struct SizeCase {
    std::size_t size;
    std::size_t blocks;
};

class UploadSizeTest : public FirmwareUpdateTest, public ::testing::WithParamInterface<SizeCase> {};

// The module comes back without header or padding, so its length must have come from the header's
// size field. One acknowledgement answers the command and one each block.
TEST_P(UploadSizeTest, InstallsExactlyTheFileAndAcknowledgesEveryBlock) {
    const std::string module = native_kernel_module(GetParam().size);
    const auto blocks = upload_blocks(module);
    ASSERT_EQ(blocks.size(), GetParam().blocks);
    EXPECT_EQ(upload(4, blocks), acks(1 + blocks.size()));
    EXPECT_EQ(file("C81X_GPIO_Driver.ko"), module);
    EXPECT_EQ(mode_of("C81X_GPIO_Driver.ko"), 0644u);
    // The temporary file must be gone once the module is installed.
    EXPECT_FALSE(exists("C81X_GPIO_Driver_1.ko"));
    expect_back_in_line_mode();
}

// Sizes on both sides of a block boundary, counting the 128 header bytes: 896 + 128 fills one
// block and 897 needs a second; 1920 + 128 fills two and 1921 needs a third. 70000 + 128 = 70128
// bytes take 69 blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, UploadSizeTest,
                         ::testing::Values(SizeCase{100, 1}, SizeCase{896, 1}, SizeCase{897, 2},
                                           SizeCase{1920, 2}, SizeCase{1921, 3},
                                           SizeCase{70000, 69}),
                         [](const auto& info) { return "S" + std::to_string(info.param.size); });

// 1920 bytes and the header fill exactly two blocks, hence three acknowledgements with the
// command's. The descriptor is replaced by N before comparing, and the program, unlike the logs,
// must be executable.
TEST_F(FirmwareUpdateTest, TheLogsHoldTheirLines) {
    const std::string program = native_program(1920);
    const unsigned sum = upload_checksum(program);
    EXPECT_EQ(upload(1, upload_blocks(program)), acks(3));
    char upload_line[200];
    std::snprintf(upload_line, sizeof upload_line,
                  "Firmware_C812A_Update_Func : File_Size = 1920, Block_Num = 2,CheckSum = 0x%X, "
                  "File fd = N\r\n",
                  sum);
    EXPECT_EQ(any_fd(file("MYLOG.TXT")), upload_line);
    char check_line[200];
    std::snprintf(check_line, sizeof check_line,
                  "Firmware_C812A_Update_End_Check : File_Size = 1920, Check_Block_Num = "
                  "2,Update_Block_Count = 2,UpdateCheckSum = 0x%X, ReadCheckSum = 0x%X, fd = N\r\n",
                  sum, sum);
    EXPECT_EQ(any_fd(file("CHECK_LOG.TXT")), check_line);
    EXPECT_EQ(mode_of("MYLOG.TXT"), 0644u);
    EXPECT_EQ(mode_of("CHECK_LOG.TXT"), 0644u);
    EXPECT_EQ(file("C812A"), program);
    EXPECT_EQ(mode_of("C812A"), 0755u);
}

TEST_F(FirmwareUpdateTest, ALogKeepsOnlyTheLastUploadsLine) {
    // Longer than the new log line, so writing over it without truncating would leave x characters
    // after the line feed, and appending would leave them in front.
    put("MYTBLLOG.TXT", std::string(300, 'x'));
    std::string table = file("ORVANTA_SigModeTBL.csv");
    EXPECT_EQ(upload(2, upload_blocks(table)), acks(1 + upload_blocks(table).size()));
    EXPECT_THAT(file("MYTBLLOG.TXT"), ::testing::StartsWith("Format_TBL_C812A_Update_Func : "));
    EXPECT_THAT(file("MYTBLLOG.TXT"), ::testing::EndsWith("\r\n"));
    EXPECT_THAT(file("CHECK_TBL_LOG.TXT"),
                ::testing::StartsWith("Format_TBL_C812A_Update_End_Check : "));
}

// One upload that must be turned down. installed has to be the file that function replaces, or the
// test would watch a file the upload never touches; printed is the full text expected before the
// last acknowledgement.
struct RefusalCase {
    const char* name;
    int function;
    std::string file;
    bool wrong_checksum;
    const char* installed;
    std::string printed;
};

class UploadRefusalTest : public FirmwareUpdateTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// The last block is acknowledged after the refusal; the installed file stays as it was.
TEST_P(UploadRefusalTest, NothingIsInstalled) {
    const RefusalCase& c = GetParam();
    put(c.installed, "the installed one");
    // One more than the true sum, cut to 16 bits, differs from it for any file, even where 65535
    // wraps to 0.
    const auto blocks = c.wrong_checksum
                            ? upload_blocks(c.file, static_cast<std::uint32_t>(c.file.size()),
                                            static_cast<std::uint16_t>(upload_checksum(c.file) + 1))
                            : upload_blocks(c.file);
    // For the 2000-byte program the stream has three blocks: the command's acknowledgement, two
    // for the first blocks, the message, then the last one. The empty program has a single block,
    // so the message directly follows the command's acknowledgement.
    EXPECT_EQ(upload(c.function, blocks),
              std::string(kAck) + acks(blocks.size() - 1) + c.printed + kAck);
    EXPECT_EQ(file(c.installed), "the installed one");
    expect_back_in_line_mode();
}

// A wrong checksum prints just the closing error line. With a correct checksum the contents are
// judged, and a line with the reason comes first. The program and module cases swap files that
// differ in the ELF type, so the machine alone is not enough to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Refusals, UploadRefusalTest,
    ::testing::Values(
        RefusalCase{"ProgramWithAWrongChecksum", 1, native_program(2000), true, "C812A",
                    "Firmware error\n"},
        RefusalCase{"TableWithAWrongChecksum", 2, "h\n" + std::string(24, '1'), true,
                    "ORVANTA_SigModeTBL.csv", "Format TBL error\n"},
        RefusalCase{"ModuleWithAWrongChecksum", 4, native_kernel_module(900), true,
                    "C81X_GPIO_Driver.ko", "GPIO Driver error\n"},
        RefusalCase{"ProgramThatIsNoElfFile", 1, pattern_bytes(3000), false, "C812A",
                    "C812A_1 is not an ELF program for this machine\nFirmware error\n"},
        RefusalCase{"EmptyProgram", 1, "", false, "C812A",
                    "C812A_1 is not an ELF program for this machine\nFirmware error\n"},
        RefusalCase{"KernelModuleAsProgram", 1, native_kernel_module(500), false, "C812A",
                    "C812A_1 is not an ELF program for this machine\nFirmware error\n"},
        RefusalCase{"ProgramAsKernelModule", 4, native_program(500), false, "C81X_GPIO_Driver.ko",
                    "C81X_GPIO_Driver_1.ko is not an ELF kernel module for this machine\n"
                    "GPIO Driver error\n"},
        RefusalCase{"TableWithoutARow", 2, "ID,VTOTAL\n1,2,3\n", false, "ORVANTA_SigModeTBL.csv",
                    "ORVANTA_SigModeTBL_1.csv holds no mode table row\nFormat TBL error\n"},
        RefusalCase{"ProgramAsTable", 2, native_program(5000), false, "ORVANTA_SigModeTBL.csv",
                    "ORVANTA_SigModeTBL_1.csv holds no mode table row\nFormat TBL error\n"}),
    [](const auto& info) { return info.param.name; });

// The size is checked on the first block, before the temporary file or the log is created. That
// block gets no acknowledgement; the one expected belongs to the command.
TEST_F(FirmwareUpdateTest, AHeaderSizeBeyondTheLimitIsRefusedBeforeAnythingIsWritten) {
    const std::string file_bytes = native_program(1000);
    auto blocks = upload_blocks(file_bytes, 0xFFFFFFFFu, 0);
    EXPECT_EQ(upload(1, {blocks[0]}),
              std::string(kAck) + "Upload refused: file size 4294967295 is above 67108864 bytes\n"
                                  "Firmware error\n");
    EXPECT_FALSE(exists("C812A_1"));
    EXPECT_FALSE(exists("MYLOG.TXT"));
    expect_back_in_line_mode();
    // One byte above the limit of 67108864. The offset 8 skips the command's acknowledgement, and
    // comparing 40 characters leaves out whatever the second block leads to after the refusal.
    EXPECT_EQ(upload(1, upload_blocks(file_bytes, kUploadMaxFileSize + 1u, 0)).substr(8, 40),
              "Upload refused: file size 67108865 is ab");
}

// Sends two full blocks and 100 bytes of a third, which gives three acknowledgements with the
// command's and none for the partial block. With idle set the console reports silence, without it
// the end of input; the two differ in the message alone. The second pass also shows that a new
// upload can start after an abandoned one.
TEST_F(FirmwareUpdateTest, AHostThatGoesQuietOrAwayHalfwayGetsCommandHandlingBack) {
    const auto blocks = upload_blocks(native_program(5000));
    for (bool quiet : {true, false}) {
        console.idle = quiet;
        put("C812A", "the installed one");
        EXPECT_EQ(upload(1, {blocks[0], blocks[1], blocks[2].substr(0, 100)}),
                  acks(3) + (quiet ? "Upload abandoned: no data for 10 s\n"
                                   : "Upload abandoned: end of input\n"));
        EXPECT_EQ(console.last_idle_limit_ms, kUploadIdleLimitMs);
        // The partly written file is removed, and the installed program is not replaced.
        EXPECT_FALSE(exists("C812A_1"));
        EXPECT_EQ(file("C812A"), "the installed one");
        expect_back_in_line_mode();
        // An ordinary command line that has a reply; left in upload mode, the board would take it
        // as file data.
        console.send(frame(0x69, 35));
        Communicate_Device_RW();
        EXPECT_EQ(console.take_out(), reply(1, 1, 0x5F, 0)) << "commands are handled again";
    }
}

// 3 lies between the functions in use. Neither an acknowledgement nor a change of terminal mode
// may follow.
TEST_F(FirmwareUpdateTest, AnUnknownFunctionByteDoesNothing) {
    const tcflag_t before = console.attributes.c_lflag;
    console.send(frame(0x9A, 3));
    Communicate_Device_RW();
    EXPECT_THAT(console.take_out(), IsEmpty());
    EXPECT_EQ(g.Firmware_C812A_Update, 0);
    EXPECT_EQ(console.attributes.c_lflag, before);
}

TEST_F(FirmwareUpdateTest, UploadModeIsRawAndDropsTheRestOfTheCommandLine) {
    console.send(frame(0x9A, 2));
    // Queued before the command is handled, so it stands for the rest of that line. If it were
    // kept, its six bytes would come before the header and shift the size and checksum fields.
    console.send("stray\n");
    Communicate_Device_RW();
    EXPECT_EQ(g.Firmware_C812A_Update, 1);
    EXPECT_EQ(g.Update_Type, kUploadModeTable);
    // Tests just the bits that must be off in raw mode and leaves the other flags open.
    EXPECT_EQ(console.attributes.c_lflag & (ISIG | ICANON | ECHO | ECHOE), 0u);
    EXPECT_EQ(console.attributes.c_iflag & kLineInput, 0u);
    const std::string table = file("ORVANTA_SigModeTBL.csv");
    for (const std::string& block : upload_blocks(table))
        console.send(block);
    Communicate_Device_RW();
    EXPECT_EQ(file("ORVANTA_SigModeTBL.csv"), table);
}

TEST_F(FirmwareUpdateTest, ATemporaryFileThatCannotBeCreatedEndsTheUploadUnacknowledged) {
    // A directory under the temporary file's name makes creating the file fail even for root, whom
    // permission bits would not stop.
    std::filesystem::create_directory(work_dir / "C812A_1");
    EXPECT_EQ(upload(1, upload_blocks(native_program(100))),
              std::string(kAck) + "Upload abandoned: cannot create C812A_1\n");
    expect_back_in_line_mode();
}

} // namespace
} // namespace c812::test
