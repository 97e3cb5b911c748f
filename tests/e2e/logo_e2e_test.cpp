// The logo on the built program: capture, a file a standard image library
// reads and writes, show, hide and delete.
#include "e2e/program_runner.h"
#include "support/debian_package.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace c812::e2e {
namespace {

// Runs a short Python program with Debian's interpreter and Pillow; its output.
std::string python(const std::string& program) {
    std::string command = "/usr/bin/python3 -c '" + program + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class LogoE2eTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(p.wait_for(":FRVC06")) << p.output(); }
    std::filesystem::path logo() const { return p.dir() / "home" / "C812_LOGO.bmp"; }
    // A logo command and the text it printed up to its acknowledgement.
    std::string logo_command(int b4, int b5) {
        std::size_t from = p.output().size();
        std::size_t acks = p.count(":FRVC06");
        p.send(frame(0x95, 25, b4, b5));
        // A full-HD capture moves eight million bytes one request each: slow
        // under a sanitizer.
        if (!p.wait_for_count(":FRVC06", acks + 1, kLongestWait))
            return "no acknowledgement: " + p.output().substr(from);
        return p.output().substr(from);
    }

    ProgramRunner p{{"--sim", "--fast-clock"}};
};

TEST_F(LogoE2eTest, ACaptureOfChannel0IsABmpWithTheTestPicture) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    const std::string said = logo_command(0, 1);
    EXPECT_NE(said.find("main SetLogoLayer\r\nmain C812_LOGO\r\nstart write header!\rwrite "
                        "header!\rpre line size = 5760\r\nStart Read Logo\rEnd Read Logo\rwrite "
                        "data end\r:FRVC06\n"),
              std::string::npos)
        << said;
    ASSERT_TRUE(std::filesystem::exists(logo()));
    EXPECT_EQ(std::filesystem::file_size(logo()), 512u + 1080u * 1920u * 3u);
    // The colour bars, red and green carrying x and y in their low five bits;
    // the ramp; the label's light box, its 'P' and the port's '0'.
    const std::string seen =
        python("from PIL import Image\n"
               "im = Image.open(\"" +
               logo().string() +
               "\")\n"
               "print(im.format, im.size, im.mode)\n"
               "for xy in ((10, 10), (250, 10), (1800, 100), (10, 1079),\n"
               "           (1919, 1000), (591, 372), (603, 384), (783, 402)):\n"
               "    print(xy, im.getpixel(xy))\n");
    EXPECT_EQ(seen, "BMP (1920, 1080) RGB\n"
                    "(10, 10) (202, 202, 192)\n"
                    "(250, 10) (218, 202, 0)\n"
                    "(1800, 100) (8, 4, 0)\n"
                    "(10, 1079) (1, 1, 1)\n"
                    "(1919, 1000) (255, 255, 255)\n"
                    "(591, 372) (235, 235, 235)\n"
                    "(603, 384) (16, 16, 16)\n"
                    "(783, 402) (16, 16, 16)\n");
}

// Channel 1 shows port 1 (1280x720p60) at half size in its 640 x 360 window:
// its capture tells the port by its bar level (blue 160, port 0's 192) and by
// the digit of its label, where a '1' is light and a '0' dark at the left of
// the digit's middle row.
TEST_F(LogoE2eTest, ACaptureOfChannel1ShowsPort1) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    p.send(frame(0x6B, 8, 1));
    ASSERT_NE(logo_command(0, 1).find("write data end"), std::string::npos);
    const std::string seen = python("from PIL import Image\n"
                                    "im = Image.open(\"" +
                                    logo().string() +
                                    "\")\n"
                                    "print(im.size, im.getpixel((10, 10))[2])\n"
                                    "print(im.getpixel((267, 135)), im.getpixel((272, 135)))\n");
    EXPECT_EQ(seen, "(640, 360) 160\n(235, 235, 235) (16, 16, 16)\n");
}

TEST_F(LogoE2eTest, ABmpWrittenByPillowLoadsAndIsReported) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    python("from PIL import Image\n"
           "im = Image.new(\"RGB\", (100, 50), (10, 20, 30))\n"
           "im.save(\"" +
           logo().string() + "\")\n");
    ASSERT_TRUE(std::filesystem::exists(logo()));
    const std::string said = logo_command(3, 1);
    EXPECT_NE(said.find("write_LOGO 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Picture Size: 100X50\r\nColor Deep: 24\r\nData Size: 15000\r\nData "
                        "Offset: 54\r\nBMP_Display, preLineSize = 300\r\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("End Write Logo\rEnd Read Logo\r:FRVC06"), std::string::npos) << said;
    EXPECT_EQ(p.query(frame(0x6E, 3, 0)), indexed_reply(0, 100));
    EXPECT_EQ(p.query(frame(0x6E, 3, 1)), indexed_reply(1, 50));
    EXPECT_EQ(p.query(frame(0x80, 49)), ":FRVC0601000000");
}

TEST_F(LogoE2eTest, ShowingKeepsTheSignalIdAt11AndHidingGivesTheInputBack) {
    ASSERT_NE(logo_command(0, 1).find("write data end"), std::string::npos);
    EXPECT_NE(logo_command(2, 1).find("display_LOGO 0\n"), std::string::npos);
    EXPECT_EQ(p.query(frame(0x73, 1)), word_reply(11));
    // Input checks and identifications go on: the ID stays.
    for (const std::string& line : program_time_lines(2'500'000))
        p.send(line);
    EXPECT_EQ(p.query(frame(0x73, 1)), word_reply(11));
    EXPECT_NE(logo_command(2, 0).find("no display_LOGO 0\n"), std::string::npos);
}

TEST_F(LogoE2eTest, DeleteRemovesTheFileAndAFailedCaptureKeepsThePreviousLogo) {
    ASSERT_NE(logo_command(0, 1).find("write data end"), std::string::npos);
    const auto size = std::filesystem::file_size(logo());
    // The temporary name taken by a directory: the capture cannot write.
    std::filesystem::create_directory(logo().string() + ".part");
    const std::size_t acks = p.count(":FRVC06");
    p.send(frame(0x95, 25, 0, 1));
    EXPECT_TRUE(p.wait_for("can't create file:" + logo().string() + ".part", kLongestWait))
        << p.output();
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    EXPECT_EQ(p.count(":FRVC06"), acks + 1) << "the failed capture is not acknowledged";
    EXPECT_EQ(std::filesystem::file_size(logo()), size);

    EXPECT_NE(logo_command(1, 1).find(":FRVC06"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(logo()));
    EXPECT_NE(logo_command(3, 1).find("can't open file:" + logo().string()), std::string::npos);
}

TEST_F(LogoE2eTest, AFileThatIsNot24BitIsRefused) {
    REQUIRE_DEBIAN_PACKAGE(test::kPillow);
    python("from PIL import Image\n"
           "Image.new(\"RGBA\", (40, 30)).save(\"" +
           logo().string() + "\")\n");
    EXPECT_NE(logo_command(3, 1).find("Logo refused: not a 24-bit uncompressed picture"),
              std::string::npos);
    EXPECT_EQ(p.query(frame(0x6E, 3, 0)), indexed_reply(0, 0));
}

// Output and input windows of 65535 x 65535: a file of that picture would
// pass 12 GB and wrap its header's sizes, and the load would refuse it.
TEST_F(LogoE2eTest, ACaptureLargerThanTheLogoAreaIsRefusedBeforeAnythingIsWritten) {
    for (const char* line : {":TOVC020000006D0000FFFF00", ":TOVC020000006D0001FFFF00",
                             ":TOVC020000006C0000FFFF00", ":TOVC020000006C0001FFFF00"})
        p.send(line);
    const std::size_t acks = p.count(":FRVC06");
    p.send(":TOVC02000000951900010000");
    ASSERT_TRUE(p.wait_for("can't capture: 65535X65535 is larger than the logo area\r\n"))
        << p.output();
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    EXPECT_EQ(p.count(":FRVC06"), acks + 1) << "the refused capture is not acknowledged";
    EXPECT_EQ(p.output().find("pre line size"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(logo()));
    EXPECT_FALSE(std::filesystem::exists(logo().string() + ".part"));
}

// Hosts read a reply by its prefix at a line start: the first bytes of a file
// that is no BMP end with a line end before the acknowledgement.
TEST_F(LogoE2eTest, AfterAFileThatIsNoBmpEveryAcknowledgementStartsALine) {
    std::ofstream(logo(), std::ios::binary) << "not a bmp file";
    for (int b4 : {2, 3}) {
        const std::string said = logo_command(b4, 1);
        EXPECT_NE(said.find("6e 6f 74 20 61 20 62 6d 70 20 66 69 6c 65 00 00 \r\n"),
                  std::string::npos)
            << said;
        for (std::size_t at = said.find(":FRVC06"); at != std::string::npos;
             at = said.find(":FRVC06", at + 1))
            EXPECT_TRUE(at == 0 || said[at - 1] == '\n' || said[at - 1] == '\r')
                << "b4 = " << b4 << ": " << said;
    }
}

// Without the chip every pixel reads 0: a capture would put a black picture
// over the saved logo and acknowledge it.
TEST(LogoWithoutTheChip, ACaptureKeepsTheSavedLogoAndIsNotAcknowledged) {
    TempFile board("device.chip = absent\n");
    ProgramRunner p({"--sim=" + board.path().string(), "--fast-clock"});
    ASSERT_TRUE(p.wait_for(":FRVC06\n")) << p.output();
    const std::filesystem::path logo = p.dir() / "home" / "C812_LOGO.bmp";
    std::ofstream(logo, std::ios::binary) << "BM the saved logo";
    const std::size_t acks = p.count(":FRVC06");
    p.send(frame(0x95, 25, 0, 1));
    ASSERT_TRUE(p.wait_for("can't capture: chip device closed\r\n")) << p.output();
    EXPECT_EQ(p.query(frame(0x69, 35)), ":FRVC0601015f00");
    EXPECT_EQ(p.count(":FRVC06"), acks + 1) << "the failed capture is not acknowledged";
    EXPECT_EQ(file_of(logo), "BM the saved logo");
    EXPECT_FALSE(std::filesystem::exists(logo.string() + ".part"));
}

// A capture killed halfway leaves its temporary file; the next start removes it.
TEST(LogoStartUp, RemovesTheTemporaryFileOfAnInterruptedCapture) {
    std::filesystem::path dir;
    {
        ProgramRunner first({"--sim", "--fast-clock"});
        ASSERT_TRUE(first.wait_for(":FRVC06\n"));
        first.keep_dir();
        dir = first.dir();
    }
    const std::filesystem::path part = dir / "home" / "C812_LOGO.bmp.part";
    std::ofstream(part) << "half a picture";
    {
        ProgramRunner second({"--sim", "--fast-clock"}, Line::Pipe, dir);
        ASSERT_TRUE(second.wait_for(":FRVC06\n"));
        EXPECT_FALSE(std::filesystem::exists(part));
    }
}

} // namespace
} // namespace c812::e2e
