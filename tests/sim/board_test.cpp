#include "sim/board.h"

#include "sim/sim_clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>

namespace c812::sim {
namespace {

using Kind = ChipRequest::Kind;

// Requests exactly as the program's register access builds them.
class Driver {
  public:
    explicit Driver(Devices& devices) : devices_(devices) {
        fd_ = devices_.open(kChipDevicePath, O_RDWR);
    }
    int fd() const { return fd_; }
    // A selection is a one-byte write to register 0. The record carries a pointer, so the bank
    // number is kept in bank_ to have an address to pass.
    int select(std::uint8_t bank) {
        bank_ = bank;
        return request(0x00, &bank_, 1, kChipWrite);
    }
    // Sends the first width bytes of the parameter as they lie in memory. On a little-endian host
    // those are the low ones, so 0x12345678 with width 2 sends 0x5678.
    int write(int reg, int width, std::int32_t value) {
        return request(reg, &value, width, kChipWrite);
    }
    // -1 when the request failed.
    std::int64_t read(int reg, int width) {
        // Starts at zero because a read fills just width bytes; the remaining bytes would
        // otherwise be indeterminate in the result.
        std::int32_t value = 0;
        return request(reg, &value, width, kChipRead) == -1 ? -1 : value;
    }
    // Shared by the calls above and used directly by tests that bring their own buffer. Width is
    // not checked here, so an invalid one reaches the board.
    int request(int reg, void* data, int width, std::uint8_t direction) {
        C81x_VIOC_Request r{};
        r.reg = static_cast<std::uint8_t>(reg);
        r.data = data;
        r.width = width;
        r.direction = direction;
        return devices_.ioctl(fd_, kChipRequest, &r);
    }

  private:
    Devices& devices_;
    int fd_ = -1;
    std::uint8_t bank_ = 0;
};

int ticks_seen = 0;

// Parses the text on top of the defaults, so a test names just the settings it changes; the text
// may hold several lines. A parse error fails the test but does not stop it, and the config is
// returned as parsing left it.
BoardConfig config_with(const std::string& line) {
    BoardConfig config = default_board_config();
    std::istringstream in(line);
    std::string error;
    EXPECT_TRUE(parse_board_file(in, config, error)) << error;
    return config;
}

// The GPIO node appears only once the shell has loaded its module.
TEST(BoardTest, ServesOnlyItsNodes) {
    ManualClock clock;
    Board board(clock);
    int fd = board.open(kChipDevicePath, O_RDWR);
    EXPECT_GE(fd, 0);
    for (const char* path : {"/dev/i2c-2", "/dev/C812VOD0", "/home/C81X_GPIO_Driver"}) {
        // Cleared before each attempt so that an ENOENT left by the previous path cannot satisfy
        // the check.
        errno = 0;
        EXPECT_EQ(board.open(path, O_RDWR), -1) << path;
        EXPECT_EQ(errno, ENOENT) << path;
    }
    EXPECT_EQ(board.close(fd), 0);
    // The first close gave the descriptor up, so closing it again is an error.
    EXPECT_EQ(board.close(fd), -1);
}

TEST(BoardTest, AbsentChipNodeDoesNotOpen) {
    ManualClock clock;
    Board board(config_with("device.chip = absent"), clock);
    errno = 0;
    EXPECT_EQ(board.open(kChipDevicePath, O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(BoardTest, DecodesSelectionReadAndWriteRecords) {
    ManualClock clock;
    Board board(clock);
    Driver d(board);
    // Made before recording is switched on, so it must be missing from the list compared below.
    d.select(0x03);
    EXPECT_TRUE(board.requests().empty()) << "nothing is kept until a test asks";
    board.record_requests();
    EXPECT_EQ(d.select(0x05), 0);
    EXPECT_EQ(d.write(0x10, 2, 0x12345678), 0);
    EXPECT_EQ(board.chip().selected_bank(), 0x05);
    EXPECT_EQ(board.chip().stored(0x05, 0x10, 4), 0x5678u) << "only width bytes are written";
    EXPECT_EQ(d.read(0x10, 4), 0x5678);

    // A read fills only the first width bytes of the caller's integer.
    std::uint32_t sentinel = 0xAAAAAAAA;
    EXPECT_EQ(d.request(0x10, &sentinel, 1, kChipRead), 0);
    EXPECT_EQ(sentinel, 0xAAAAAA78u);

    // Each row gives kind, bank, register, width, value and failure. Values are cut to the width,
    // which is why the write of 0x12345678 appears as 0x5678. A selection shows the chosen bank
    // both as its bank and as its value.
    EXPECT_EQ(board.requests(), (std::vector<ChipRequest>{
                                    {Kind::select, 0x05, 0x00, 1, 0x05, false},
                                    {Kind::write, 0x05, 0x10, 2, 0x5678, false},
                                    {Kind::read, 0x05, 0x10, 4, 0x5678, false},
                                    {Kind::read, 0x05, 0x10, 1, 0x78, false},
                                }));
    board.clear_requests();
    EXPECT_TRUE(board.requests().empty());
}

TEST(BoardTest, MalformedRequestsFail) {
    ManualClock clock;
    Board board(clock);
    Driver d(board);
    std::int32_t value = 0;
    struct Case {
        int fd;
        unsigned long request;
        bool with_record;
        int width;
        std::uint8_t direction;
        int error;
    };
    // Each row breaks one thing: a descriptor that is not open, an unknown request number, a null
    // record, a width below 1 or above 4, and a direction that is neither read nor write.
    const Case cases[] = {
        {d.fd() + 1, kChipRequest, true, 1, kChipRead, EBADF},
        {d.fd(), kChipRequest + 1, true, 1, kChipRead, ENOTTY},
        {d.fd(), kChipRequest, false, 1, kChipRead, EFAULT},
        {d.fd(), kChipRequest, true, 0, kChipRead, EINVAL},
        {d.fd(), kChipRequest, true, 5, kChipWrite, EINVAL},
        {d.fd(), kChipRequest, true, 1, 2, EINVAL},
    };
    for (const Case& c : cases) {
        C81x_VIOC_Request r{};
        r.reg = 0x10;
        r.data = &value;
        r.width = c.width;
        r.direction = c.direction;
        errno = 0;
        EXPECT_EQ(board.ioctl(c.fd, c.request, c.with_record ? &r : nullptr), -1);
        EXPECT_EQ(errno, c.error);
    }
    // A transfer ends at register 0xFF: it never wraps into the bank selection.
    d.select(0x05);
    // Four bytes from 0xFE would run to 0x101. Every byte of the value is 7, so one that wrapped
    // round to register 0 would show up as bank 7 instead of 5.
    errno = 0;
    EXPECT_EQ(d.write(0xFE, 4, 0x07070707), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(d.read(0xFF, 2), -1);
    EXPECT_EQ(board.chip().selected_bank(), 0x05);
    // The highest start a four-byte transfer can have: it covers 0xFC to 0xFF.
    EXPECT_EQ(d.write(0xFC, 4, 0x07070707), 0);
}

TEST(BoardTest, ChipRequestsFailFromTheNthOn) {
    ManualClock clock;
    Board board(config_with("device.chip = fail-after=3"), clock);
    board.record_requests();
    Driver d(board);
    // Selections, writes and reads share one count: this selection is the first, the write below
    // the second, and the third request is the first to fail. Opening the node does not count.
    EXPECT_EQ(d.select(0x05), 0);
    EXPECT_EQ(d.write(0x10, 1, 0x11), 0);
    EXPECT_EQ(d.write(0x11, 1, 0x22), -1);
    EXPECT_EQ(d.read(0x10, 1), -1);
    EXPECT_EQ(d.select(0x06), -1);
    EXPECT_EQ(board.chip().stored(0x05, 0x11), 0) << "a failed write changes nothing";
    EXPECT_EQ(board.chip().selected_bank(), 0x05);
    ASSERT_EQ(board.requests().size(), 5u);
    EXPECT_FALSE(board.requests()[1].failed);
    EXPECT_EQ(board.requests()[2], (ChipRequest{Kind::write, 0x05, 0x11, 1, 0x22, true}));
    EXPECT_TRUE(board.requests()[3].failed);
    // A failed selection is recorded with the bank it asked for, 6, although the chip stays on
    // bank 5.
    EXPECT_EQ(board.requests()[4], (ChipRequest{Kind::select, 0x06, 0x00, 1, 0x06, true}));
}

// Both buses count together; a failing transfer is not acknowledged and
// reaches no device.
TEST(BoardTest, I2cTransfersFailFromTheNthOn) {
    ManualClock clock;
    Board board(config_with("device.i2c = fail-after=2"), clock);
    // Also needed for the transfer lists checked below, which stay empty unless recording is on.
    board.record_requests();
    std::uint8_t index = 0x10;
    i2c_msg message{0x90, 0, 1, &index};
    // One message that writes a single byte. A successful I2C_RDWR returns the number of messages
    // carried out, hence the 1 expected below.
    i2c_rdwr_ioctl_data request{&message, 1};
    int bus0 = board.open("/dev/i2c-0", O_RDWR);
    int bus1 = board.open("/dev/i2c-1", O_RDWR);
    EXPECT_EQ(board.ioctl(bus0, I2C_RDWR, &request), 1);
    errno = 0;
    // The second transfer overall, though the first on this bus, so it already fails.
    EXPECT_EQ(board.ioctl(bus1, I2C_RDWR, &request), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(board.ioctl(bus0, I2C_RDWR, &request), -1);
    EXPECT_EQ(board.i2c(0).transfers().size(), 1u);
    EXPECT_TRUE(board.i2c(1).transfers().empty());
}

TEST(BoardTest, AbsentI2cNodesDoNotOpen) {
    ManualClock clock;
    Board board(config_with("device.i2c = absent"), clock);
    errno = 0;
    EXPECT_EQ(board.open("/dev/i2c-0", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(board.open("/dev/i2c-1", O_RDWR), -1);
}

// A long-running board keeps no records.
TEST(BoardTest, KeepsNoRecordsUnlessAsked) {
    ManualClock clock;
    Board board(clock);
    Driver d(board);
    EXPECT_EQ(d.select(0x05), 0);
    EXPECT_EQ(d.read(0x10, 1), 0);
    std::uint8_t index = 0x10;
    i2c_msg message{0x90, 0, 1, &index};
    i2c_rdwr_ioctl_data request{&message, 1};
    EXPECT_EQ(board.ioctl(board.open("/dev/i2c-0", O_RDWR), I2C_RDWR, &request), 1);
    EXPECT_TRUE(board.requests().empty());
    EXPECT_TRUE(board.i2c(0).transfers().empty());
}

TEST(BoardTest, TimelineEventsApplyAtTheFirstRequestAfterTheirTime) {
    ManualClock clock;
    Board board(config_with("at 1.5 input.0 = none\nat 3 input.1 = 1920x1080i50\n"), clock);
    Driver d(board);
    // In bank 0x1A, registers 0x08 and 0x0E give the line lengths of channels 0 and 1.
    d.select(0x1A);
    EXPECT_EQ(d.read(0x08, 2), 2200);
    // The clock counts microseconds, so this stops one step short of the event at 1.5 s.
    clock.advance(1'499'999);
    EXPECT_EQ(d.read(0x08, 2), 2200);
    clock.advance(1);
    EXPECT_TRUE(board.input(0)) << "applied only by the next request";
    EXPECT_EQ(d.read(0x08, 2), 0);
    // Asks the chip directly, without a board request. Losing input 0 raised bits 4 and 6, which
    // make 0x50.
    EXPECT_EQ(board.chip().read(0x17, 0x7C, 4), 0x50u);
    // Jumps to 11.5 s, well past the event at 3 s. The next read applies it, and channel 1's bits
    // 0xA0 join the 0x50 already there.
    clock.advance(10'000'000);
    EXPECT_EQ(d.read(0x0E, 2), 2640);
    EXPECT_EQ(board.chip().read(0x17, 0x7C, 4), 0xF0u);
}

void count_tick(int) {
    ++ticks_seen;
}

// With --fast-clock every request, whatever its node, takes the board file's
// request time, before it is served: a timeline event falls on the request
// that brings the clock to it, and the timer ticks on requests alone.
TEST(BoardTest, ChargedRequestsMoveTheProgramClock) {
    ManualClock clock;
    Board board(config_with("request_us = 40\nat 0.0001 input.0 = none\n"), clock);
    board.charge_requests_to(clock);
    clock.arm_interval_timer(count_tick, 1);
    ticks_seen = 0;
    Driver d(board);
    d.select(0x1A);
    EXPECT_EQ(clock.now_us(), 40);
    EXPECT_EQ(d.read(0x08, 2), 2200);
    EXPECT_EQ(d.read(0x08, 2), 0) << "served at 120 us, after the event";
    std::uint8_t index = 0;
    i2c_msg message{0x90, 0, 1, &index};
    i2c_rdwr_ioctl_data transfer{&message, 1};
    board.ioctl(board.open("/dev/i2c-0", O_RDWR), I2C_RDWR, &transfer);
    board.ioctl(99, kChipRequest, nullptr);
    EXPECT_EQ(clock.now_us(), 200);
    for (int i = 0; i < 25'000; ++i)
        d.read(0x08, 2);
    EXPECT_EQ(ticks_seen, 1);
}

TEST(BoardTest, PowerUpInputsRaiseNoChangeBitsButSetInputDoes) {
    ManualClock clock;
    Board board(clock);
    EXPECT_EQ(board.chip().read(0x17, 0x7C, 4), 0u);
    // Removing a signal counts as a change just as a new signal does.
    board.set_input(1, std::nullopt);
    EXPECT_EQ(board.chip().read(0x17, 0x7C, 4), 0xA0u);
}

} // namespace
} // namespace c812::sim
