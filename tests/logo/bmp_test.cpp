#include "logo/bmp.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

namespace c812::test {
namespace {

using ::testing::HasSubstr;

constexpr int kPitch = 2; // 1024 bytes a line
constexpr std::uint32_t kLine = kPitch * 512;

// A bottom-up BMP with the 54-byte header an image library writes.
std::string bmp(int width, int height, int bits = 24, int rows_short_by = 0, int compression = 0) {
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 = 3
    // words, or 12 bytes, of which 9 are pixels.
    const int row = (width * bits + 31) / 32 * 4;
    std::string f(54, '\0');
    // Stores the low n bytes of v from offset at, least significant byte first, as BMP headers
    // need.
    auto put = [&f](int at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            f[static_cast<std::size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, static_cast<std::uint32_t>(54 + row * height), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(bits), 2);
    put(30, static_cast<std::uint32_t>(compression), 4);
    // Byte i of file row y is 16 * y + i, padding included, so padding copied into memory by
    // mistake would show as a non-zero byte.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < row; ++i)
            f += static_cast<char>(16 * y + i);
    // Cut off after the header is filled in, so the header still promises the full size.
    f.resize(f.size() - static_cast<std::size_t>(rows_short_by));
    return f;
}

// Width and bit depth of 58596 each: their product does not fit 32 bits.
std::string huge_header() {
    std::string f = bmp(1, 1);
    f[18] = f[28] = static_cast<char>(0xE4);
    f[19] = f[29] = static_cast<char>(0xE4);
    return f;
}

// The board's devices, with every request from the n-th on failing as a
// broken driver's would.
class FailingDevices : public Devices {
  public:
    FailingDevices(Devices& board, int good) : board_(board), good_(good) {}
    int open(const char* path, int flags) override { return board_.open(path, flags); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        if (good_-- > 0)
            return board_.ioctl(fd, request, arg);
        errno = EIO;
        return -1;
    }
    int close(int fd) override { return board_.close(fd); }

  private:
    Devices& board_;
    int good_;
};

class BmpTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        write_C812(kFrameWritePitch, kPitch, 0);
        forget_output();
    }
    std::string path() const { return (home_dir / "C812_LOGO.bmp").string(); }
    void put_logo(const std::string& bytes) const {
        std::ofstream(path(), std::ios::binary) << bytes;
    }
    std::vector<std::uint8_t> ddr(std::uint32_t address, std::size_t n) {
        return board->chip().ddr().read(address, n);
    }
    std::string file_at(const std::string& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A capture of 101 x 3 pixels at 0x100000.
    void small_window() {
        g.PM_OWIN_HW[0] = g.PM_IWIN_HW[0] = 101;
        g.PM_OWIN_VW[0] = g.PM_IWIN_VW[0] = 3;
        write_C812(kFrameReadAddress[0], 0x100000, 0);
        SetLogoLayer(0);
    }
};

TEST_F(BmpTest, AFileWithA54ByteHeaderLoadsItsRowsBottomLineFirst) {
    put_logo(bmp(3, 2));
    EXPECT_EQ(WriteLogoDataToDDR(path().c_str(), 1), 1);
    // File row 0 (bytes 0..8) is the picture's last line; the fourth byte is 0.
    EXPECT_EQ(ddr(kLogoAddress + kLine, 12),
              (std::vector<std::uint8_t>{0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0}));
    // File row 1 starts with byte 16 and is the top line, so it lands at the logo address itself.
    EXPECT_EQ(ddr(kLogoAddress, 4), (std::vector<std::uint8_t>{16, 17, 18, 0}));
    EXPECT_EQ(g.PM_IWIN_HW_LOGO, 3);
    EXPECT_EQ(g.PM_IWIN_VW_LOGO, 2);
    EXPECT_THAT(console.out, HasSubstr("Data Offset: 54\r\nBMP_Display, preLineSize = 12\r\n"));
    EXPECT_THAT(console.out, HasSubstr("End Write Logo\r"));
}

TEST_F(BmpTest, WithoutWriteOnlyTheLogoWindowIsSet) {
    put_logo(bmp(3, 2));
    EXPECT_EQ(WriteLogoDataToDDR(path().c_str(), 0), 1);
    EXPECT_EQ(g.PM_IWIN_HW[0], 3);
    EXPECT_EQ(ddr(kLogoAddress + kLine, 4), std::vector<std::uint8_t>(4, 0));
}

struct Refusal {
    const char* name;
    std::string file;
    const char* reason;
};

class BmpRefusalTest : public BmpTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BmpRefusalTest, WritesNothingAndSaysWhy) {
    put_logo(GetParam().file);
    EXPECT_EQ(WriteLogoDataToDDR(path().c_str(), 1), 0);
    EXPECT_THAT(console.out, HasSubstr(std::string("Logo refused: ") + GetParam().reason));
    EXPECT_EQ(ddr(kLogoAddress, 16), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(g.PM_IWIN_HW_LOGO, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpRefusalTest,
    ::testing::Values(Refusal{"ThirtyTwoBit", bmp(3, 2, 32), "not a 24-bit uncompressed"},
                      Refusal{"Compressed", bmp(3, 2, 24, 0, 1), "not a 24-bit uncompressed"},
                      Refusal{"NoWidth", bmp(0, 2), "no picture"},
                      Refusal{"WiderThanALine", bmp(257, 1), "larger than the logo area"},
                      Refusal{"PastTheOsdPlanes", bmp(2, 11265), "larger than the logo area"},
                      Refusal{"RowsShort", bmp(3, 2, 24, 1), "pixel rows shorter"},
                      Refusal{"WidthAndDepthPast32Bits", huge_header(),
                              "not a 24-bit uncompressed"}),
    [](const auto& info) { return info.param.name; });

TEST_F(BmpTest, AFileThatIsNoBmpShowsItsFirstBytes) {
    put_logo("GIF89a-not-a-bitmap");
    EXPECT_EQ(WriteLogoDataToDDR(path().c_str(), 1), 0);
    EXPECT_EQ(console.out, "47 49 46 38 39 61 2d 6e 6f 74 2d 61 2d 62 69 74 \r\n");
}

TEST_F(BmpTest, ACapturedRowIsPaddedAndTheFirstComesFromTheLastLine) {
    small_window();
    std::vector<std::uint8_t> last_line(101 * 4);
    for (std::size_t i = 0; i < last_line.size(); ++i)
        last_line[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 0xEE : i);
    board->chip().ddr().write(0x100000 + 2 * kLine, last_line);
    EXPECT_EQ(createBMPFile(0, path().c_str()), 1);
    std::ifstream in(path(), std::ios::binary);
    std::string f{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(f.size(), 512u + 3u * 304u);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(f[18]), 101);
    EXPECT_EQ(static_cast<unsigned char>(f[22]), 3);
    EXPECT_EQ(static_cast<unsigned char>(f[512]), 0);
    EXPECT_EQ(static_cast<unsigned char>(f[512 + 3]), 4) << "the fourth memory byte is skipped";
    EXPECT_EQ(f[512 + 303], '\0') << "padding";
    EXPECT_FALSE(std::filesystem::exists(path() + ".part"));
    EXPECT_EQ(g.PM_FREEZE[0], 0) << "the freeze setting is restored";
}

struct OversizedCapture {
    const char* name;
    int width, height;
};

class OversizedCaptureTest : public BmpTest,
                             public ::testing::WithParamInterface<OversizedCapture> {};

// The load refuses a picture that does not fit the logo area: a capture of
// one would fill the home directory with a file that can never be shown.
TEST_P(OversizedCaptureTest, IsRefusedBeforeAFileIsWritten) {
    const OversizedCapture& c = GetParam();
    small_window();
    g.PM_OWIN_HW[0] = g.PM_IWIN_HW[0] = c.width;
    g.PM_OWIN_VW[0] = g.PM_IWIN_VW[0] = c.height;
    put_logo(bmp(7, 5));
    const std::string saved = file_at(path());
    EXPECT_EQ(createBMPFile(0, path().c_str()), 0);
    EXPECT_THAT(console.out,
                HasSubstr("can't capture: " + std::to_string(c.width) + "X" +
                          std::to_string(c.height) + " is larger than the logo area\r\n"));
    EXPECT_THAT(console.out, ::testing::Not(HasSubstr("start write header!")));
    EXPECT_EQ(file_at(path()), saved);
    EXPECT_FALSE(std::filesystem::exists(path() + ".part"));
    EXPECT_EQ(g.PM_FREEZE[0], 0);
}

// 256 pixels fill a line of the pitch; 11264 lines reach the first OSD plane.
INSTANTIATE_TEST_SUITE_P(Windows, OversizedCaptureTest,
                         ::testing::Values(OversizedCapture{"WiderThanALine", 257, 3},
                                           OversizedCapture{"PastTheOsdPlanes", 2, 11265},
                                           OversizedCapture{"Largest", 65535, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChipFailure {
    const char* name;
    int good_requests; // -1: the device is closed before the capture
    const char* said;
};

class CaptureWithoutTheChip : public BmpTest, public ::testing::WithParamInterface<ChipFailure> {};

// Without the chip every register reads 0: the capture would write a black
// picture over the saved logo.
TEST_P(CaptureWithoutTheChip, KeepsTheSavedLogoByteForByte) {
    const ChipFailure& c = GetParam();
    small_window();
    put_logo(bmp(7, 5));
    const std::string saved = file_at(path());
    FailingDevices failing(*board, c.good_requests);
    if (c.good_requests < 0) {
        board->close(g.C81x_fd);
        g.C81x_fd = -1;
    } else {
        use_devices(failing);
    }
    forget_output();
    EXPECT_EQ(createBMPFile(0, path().c_str()), 0);
    EXPECT_THAT(console.out, HasSubstr(c.said));
    EXPECT_EQ(file_at(path()), saved);
    EXPECT_FALSE(std::filesystem::exists(path() + ".part"));
}

INSTANTIATE_TEST_SUITE_P(
    Chip, CaptureWithoutTheChip,
    ::testing::Values(ChipFailure{"Closed", -1, "can't capture: chip device closed\r\n"},
                      // The freeze rebuild (about 700 requests) goes through, the
                      // first line read (about 400) does not.
                      ChipFailure{"FailingMidway", 900,
                                  "Read Logo: chip request failed at line 2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace c812::test
