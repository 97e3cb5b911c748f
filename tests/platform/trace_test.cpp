#include "platform/trace.h"

#include "sim/board.h"
#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <string>
#include <vector>

namespace c812 {
namespace {

// What reached the stream at its last flush.
class FlushRecorder : public std::stringbuf {
  public:
    std::string flushed;

  protected:
    // Called when the stream is flushed. Text that was written but not flushed stays out of
    // flushed.
    int sync() override {
        flushed = str();
        return 0;
    }
};

class TraceTest : public ::testing::Test {
  protected:
    explicit TraceTest(const sim::BoardConfig& config = sim::default_board_config())
        : board(config, clock) {}

    // Issues one request the way a program would. The data pointer refers to a local of the
    // calling helper, which lives until the ioctl has returned.
    void chip_request(int fd, int reg, void* data, int width, std::uint8_t direction) {
        C81x_VIOC_Request r{};
        r.reg = static_cast<std::uint8_t>(reg);
        r.data = data;
        r.width = width;
        r.direction = direction;
        devices.ioctl(fd, kChipRequest, &r);
    }
    // A bank is selected by a one-byte write to register 0x00, which the log shows as an S line
    // instead of a W line.
    void select(int fd, std::uint8_t bank) { chip_request(fd, 0x00, &bank, 1, kChipWrite); }
    void write(int fd, int reg, int width, std::int32_t value) {
        chip_request(fd, reg, &value, width, kChipWrite);
    }
    void read(int fd, int reg, int width) {
        std::int32_t value = 0;
        chip_request(fd, reg, &value, width, kChipRead);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out.flushed);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    // The order of these members matters: board refers to clock, stream to out, log to stream, and
    // devices to board and log. Members are constructed in the order of declaration, so each finds
    // its predecessor ready.
    sim::ManualClock clock;
    sim::Board board;
    FlushRecorder out;
    std::ostream stream{&out};
    TraceLog log{stream};
    TracingDevices devices{board, log};
};

TEST_F(TraceTest, ChipRequestLines) {
    int fd = devices.open(kChipDevicePath, O_RDWR);
    board.set_input(0, std::nullopt);
    // A request carries no bank. The bank printed in the R and W lines is the one from the latest
    // successful selection, which the log has to remember.
    select(fd, 0x17);
    read(fd, 0x7C, 4);
    select(fd, 0x00);
    write(fd, 0x04, 2, 0x4924);
    write(fd, 0x2A, 1, 0xAB);
    read(fd, 0xFF, 1);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"S 17", "R 17 7C 4 00000050", "S 00", "W 00 04 2 00004924",
                                        "W 00 2A 1 000000AB", "R 00 FF 1 00000000"}));
}

class FailingTraceTest : public TraceTest {
  protected:
    // Static because it runs while the argument for the base class is being prepared, before any
    // part of the fixture exists.
    static sim::BoardConfig failing_chip() {
        sim::BoardConfig config = sim::default_board_config();
        // Two requests succeed and the failures begin with the third: here the selection of 0x17,
        // then the read.
        config.chip.fail_after = 2;
        return config;
    }
    FailingTraceTest() : TraceTest(failing_chip()) {}
};

TEST_F(FailingTraceTest, FailedRequestsEndWithFail) {
    int fd = devices.open(kChipDevicePath, O_RDWR);
    select(fd, 0x1A);
    write(fd, 0x04, 2, 0x1D49);
    select(fd, 0x17);
    read(fd, 0x7C, 4);
    EXPECT_EQ(lines(), (std::vector<std::string>{"S 1A", "W 1A 04 2 00001D49 FAIL", "S 17 FAIL",
                                                 "R 1A 7C 4 00000000 FAIL"}))
        << "a failed selection leaves the bank in force";
}

// Hands out descriptors for any path and accepts every request.
class AnyDevices : public Devices {
  public:
    int open(const char*, int) override { return next_fd_++; }
    int ioctl(int, unsigned long, void*) override { return 0; }
    int close(int) override { return 0; }

  private:
    int next_fd_ = 10;
};

TEST(TracingDevicesTest, OnlyTheChipNodesDescriptorsAreTraced) {
    std::ostringstream out;
    TraceLog log(out);
    AnyDevices inner;
    TracingDevices devices(inner, log);
    int other = devices.open("/dev/i2c-0", O_RDWR);
    int chip = devices.open(kChipDevicePath, O_RDWR);
    std::int32_t value = 0x12;
    C81x_VIOC_Request r{0x30, &value, 1, kChipWrite};
    devices.ioctl(other, kChipRequest, &r);
    devices.ioctl(chip, kChipRequest, &r);
    // After the close the number must be forgotten, because a system may hand it out again for
    // another device. Of the three requests just the middle one leaves a line.
    devices.close(chip);
    devices.ioctl(chip, kChipRequest, &r);
    EXPECT_EQ(out.str(), "W 00 30 1 00000012\n");
}

class RecordingShell : public Shell {
  public:
    std::vector<std::string> commands;
    void run(const std::string& command) override { commands.push_back(command); }
};

// The text is checked after each command, so a line must have reached the stream by the time run
// returns. The inner shell must receive the commands unchanged and in order.
TEST(TracingShellTest, TracesAndPassesOnEveryCommand) {
    FlushRecorder out;
    std::ostream stream(&out);
    TraceLog log(stream);
    RecordingShell inner;
    TracingShell shell(inner, log);
    shell.run("rm /home/C812_LOGO.bmp");
    EXPECT_EQ(out.flushed, "X rm /home/C812_LOGO.bmp\n");
    shell.run("mv C812A_1 C812A");
    EXPECT_EQ(out.flushed, "X rm /home/C812_LOGO.bmp\nX mv C812A_1 C812A\n");
    EXPECT_EQ(inner.commands,
              (std::vector<std::string>{"rm /home/C812_LOGO.bmp", "mv C812A_1 C812A"}));
}

// The timer needs a handler, but the test depends only on the expiry cutting the wait short.
void tick(int) {}

TEST(TracingClockTest, TracesTheProgramTimeOfEveryWaitButNotTheIdlePause) {
    FlushRecorder out;
    std::ostream stream(&out);
    TraceLog log(stream);
    sim::ManualClock inner;
    TracingClock clock(inner, log);
    clock.sleep_us(1500);
    EXPECT_EQ(out.flushed, "T 1500\n");
    clock.idle_us(700);
    // 1500 + 700: the idle pause moves the clock although it leaves no line.
    EXPECT_EQ(inner.now_us(), 2200);
    // A timer expiry ends the wait early: the line gives the time it took.
    clock.arm_interval_timer(&tick, 2);
    // The timer expires after 2 seconds of a 3-second wait, so the line says 2000000 and the clock
    // ends at 2200 + 2,000,000 = 2,002,200.
    clock.sleep_us(3'000'000);
    EXPECT_EQ(out.flushed, "T 1500\nT 2000000\n");
    EXPECT_EQ(clock.now_us(), 2'002'200);
}

} // namespace
} // namespace c812
