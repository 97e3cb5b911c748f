/*
 * Uses the simulated GPIO driver as a program would, through shell commands, open and ioctl. The
 * shell and the board are joined in the fixture, so that mknod and insmod decide whether the node
 * can be opened. The requests then show when a line's level changes, and a derived fixture makes
 * them fail from a chosen one on.
 */
#include "sim/host_gpio.h"

#include "sim/board.h"
#include "sim/sim_clock.h"
#include "sim/sim_shell.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace c812::sim {
namespace {

class HostGpioNodeTest : public ::testing::Test {
  protected:
    // The configuration is a parameter so that a derived fixture can build the same board with
    // other behaviour.
    explicit HostGpioNodeTest(BoardConfig config = default_board_config()) : board(config, clock) {
        board.set_shell(shell, "/h");
    }

    int request(int fd, unsigned long number, int line, int mode, int value) {
        C81X_GPIO_Request record{};
        record.line = static_cast<std::uint8_t>(line);
        record.mode = static_cast<std::uint8_t>(mode);
        record.value = static_cast<std::uint8_t>(value);
        // The option is the same in all requests, which is why the test expects option 1 on a
        // configured line.
        record.option = 1;
        return board.ioctl(fd, number, &record);
    }
    void load_driver() {
        shell.run("mknod /h/C81X_GPIO_Driver c 219 0");
        shell.run("insmod ./C81X_GPIO_Driver.ko");
    }

    ManualClock clock;
    SimShell shell{"/h", "/w"};
    Board board;
};

TEST_F(HostGpioNodeTest, NodeAppearsWithTheNodeAndTheModule) {
    EXPECT_EQ(board.open("/h/C81X_GPIO_Driver", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    shell.run("insmod ./C81X_GPIO_Driver.ko");
    // The loaded module alone is not enough; the node must exist as well. The doubled slash
    // further down still leads to it.
    EXPECT_EQ(board.open("/h/C81X_GPIO_Driver", O_RDWR), -1);
    shell.run("mknod /h/C81X_GPIO_Driver c 219 0");
    EXPECT_GE(board.open("/h//C81X_GPIO_Driver", O_RDWR), 0);
    // Only the node made in home.
    EXPECT_EQ(board.open("/dev/C81X_GPIO_Driver", O_RDWR), -1);
}

TEST_F(HostGpioNodeTest, DrivesOnlyLinesConfiguredAsOutputs) {
    load_driver();
    int fd = board.open("/h/C81X_GPIO_Driver", O_RDWR);
    // Writing to a line that is not an output succeeds but leaves its level low, so the return
    // value does not tell whether the line was driven.
    EXPECT_EQ(request(fd, kGpioWrite, 47, 0, 1), 0);
    EXPECT_FALSE(board.host_gpio().level(47));
    EXPECT_EQ(request(fd, kGpioConfigure, 47, 1, 0), 0);
    EXPECT_EQ(request(fd, kGpioWrite, 47, 0, 1), 0);
    EXPECT_TRUE(board.host_gpio().level(47));
    EXPECT_EQ(board.host_gpio().option(47), 1);
    // Configured back as an input, the line no longer drives.
    EXPECT_EQ(request(fd, kGpioConfigure, 47, 0, 0), 0);
    EXPECT_FALSE(board.host_gpio().level(47));

    EXPECT_EQ(request(fd, 0xB1, 47, 1, 1), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(board.ioctl(fd, kGpioWrite, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
}

class FailingHostGpioTest : public HostGpioNodeTest {
  protected:
    // Static because it runs before the base class, and with it the board, is constructed.
    static BoardConfig failing() {
        BoardConfig config = default_board_config();
        config.gpio.fail_after = 2;
        return config;
    }
    FailingHostGpioTest() : HostGpioNodeTest(failing()) {}
};

TEST_F(FailingHostGpioTest, RequestsFailFromTheNthOn) {
    load_driver();
    int fd = board.open("/h/C81X_GPIO_Driver", O_RDWR);
    EXPECT_EQ(request(fd, kGpioConfigure, 47, 1, 0), 0);
    EXPECT_EQ(request(fd, kGpioWrite, 47, 0, 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(request(fd, kGpioConfigure, 48, 1, 0), -1);
    EXPECT_FALSE(board.host_gpio().level(47));
    EXPECT_FALSE(board.host_gpio().is_output(48));
}

} // namespace
} // namespace c812::sim
