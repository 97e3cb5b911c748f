#include "sim/board.h"
#include "sim/i2c_bus.h"

#include "platform/trace.h"
#include "sim/sim_clock.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace c812::sim {
namespace {

using ::testing::ElementsAre;

// The message points into the vector and does not copy it, so the vector must outlive the request
// and must not grow in between. The address is passed on unshifted.
i2c_msg write_message(int address, std::vector<std::uint8_t>& bytes) {
    return {static_cast<std::uint16_t>(address), 0, static_cast<std::uint16_t>(bytes.size()),
            bytes.data()};
}

// The vector's size is the number of bytes to read, so it must be sized before the message is
// made.
i2c_msg read_message(int address, std::vector<std::uint8_t>& bytes) {
    return {static_cast<std::uint16_t>(address), I2C_M_RD, static_cast<std::uint16_t>(bytes.size()),
            bytes.data()};
}

// Returns the number of messages carried out, or -1 with errno set. Taking Devices lets the same
// helper drive the board itself or the tracing layer around it.
int rdwr(Devices& devices, int fd, std::vector<i2c_msg>& messages) {
    i2c_rdwr_ioctl_data request{messages.data(), static_cast<std::uint32_t>(messages.size())};
    return devices.ioctl(fd, I2C_RDWR, &request);
}

class I2cSimTest : public ::testing::Test {
  protected:
    explicit I2cSimTest(const BoardConfig& config = default_board_config()) : board(config, clock) {
        board.record_requests();
    }

    ManualClock clock;
    Board board;
};

TEST_F(I2cSimTest, BothBusNodesOpenAndCloseAndCarryTheirOwnDevices) {
    int bus0 = board.open("/dev/i2c-0", O_RDWR);
    int bus1 = board.open("/dev/i2c-1", O_RDWR);
    ASSERT_GE(bus0, 0);
    ASSERT_GE(bus1, 0);
    errno = 0;
    EXPECT_EQ(board.open("/dev/i2c-2", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);

    // The same address on both buses: two devices.
    std::vector<std::uint8_t> set = {0x20, 0x99};
    std::vector<i2c_msg> write = {write_message(0x90, set)};
    EXPECT_EQ(rdwr(board, bus1, write), 1);
    EXPECT_EQ(board.i2c(1).register_file(0x90)->reg(0x20), 0x99);
    EXPECT_EQ(board.i2c(0).register_file(0x90)->reg(0x20), 0x00);

    const std::pair<int, int> fitted[] = {{0, 0x90}, {0, 0xA6}, {1, 0x90}, {1, 0x98}, {1, 0x9A}};
    for (auto [bus, address] : fitted)
        EXPECT_NE(board.i2c(bus).device(address), nullptr) << bus << " " << address;
    EXPECT_EQ(board.i2c(0).register_file(0xA6)->size(), 139);
    EXPECT_EQ(board.i2c(1).register_file(0x98)->size(), 256);

    EXPECT_EQ(board.close(bus0), 0);
    EXPECT_EQ(board.close(bus1), 0);
    EXPECT_EQ(board.close(bus1), -1);
}

TEST_F(I2cSimTest, TheRegisterPointerAdvancesAndWraps) {
    int fd = board.open("/dev/i2c-1", O_RDWR);
    std::vector<std::uint8_t> set = {0xFE, 0x01, 0x02, 0x03};
    std::vector<i2c_msg> write = {write_message(0x98, set)};
    EXPECT_EQ(rdwr(board, fd, write), 1);
    I2cRegisterFile& transmitter = *board.i2c(1).register_file(0x98);
    EXPECT_EQ(transmitter.reg(0xFE), 0x01);
    EXPECT_EQ(transmitter.reg(0xFF), 0x02);
    EXPECT_EQ(transmitter.reg(0x00), 0x03);

    // Index and read in one request (repeated start), and the read goes on
    // from where the pointer stands.
    std::vector<std::uint8_t> index = {0xFF};
    std::vector<std::uint8_t> first(2);
    std::vector<std::uint8_t> next(1);
    std::vector<i2c_msg> combined = {write_message(0x98, index), read_message(0x98, first)};
    EXPECT_EQ(rdwr(board, fd, combined), 2);
    EXPECT_THAT(first, ElementsAre(0x02, 0x03));
    std::vector<i2c_msg> more = {read_message(0x98, next)};
    EXPECT_EQ(rdwr(board, fd, more), 1);
    EXPECT_THAT(next, ElementsAre(0x00));
}

TEST_F(I2cSimTest, UnansweredMessagesFailAndReturnNoData) {
    int fd = board.open("/dev/i2c-0", O_RDWR);
    std::vector<std::uint8_t> index = {0x10};
    std::vector<std::uint8_t> beyond = {139, 0x01};
    std::vector<std::uint8_t> data = {0xAA, 0xAA};
    struct Case {
        const char* what;
        std::vector<i2c_msg> messages;
        int error;
        std::size_t messages_on_the_bus;
    };
    std::vector<Case> cases = {
        {"nothing at the address", {write_message(0x50, index)}, ENXIO, 1},
        {"a read from nothing", {read_message(0x52, data)}, ENXIO, 1},
        {"front FPGA index past its last register", {write_message(0xA6, beyond)}, EIO, 1},
        {"the read after an unanswered index is not sent",
         {write_message(0x50, index), read_message(0x50, data)},
         ENXIO,
         1},
        {"a later unanswered message fails the whole request",
         {write_message(0x90, index), read_message(0x90, data), write_message(0x50, index)},
         ENXIO,
         3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.i2c(0).clear_transfers();
        errno = 0;
        EXPECT_EQ(rdwr(board, fd, c.messages), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_THAT(data, ElementsAre(0xAA, 0xAA));
        ASSERT_EQ(board.i2c(0).transfers().size(), 1u);
        EXPECT_TRUE(board.i2c(0).transfers()[0].failed);
        EXPECT_EQ(board.i2c(0).transfers()[0].messages.size(), c.messages_on_the_bus);
    }
    EXPECT_EQ(board.i2c(0).register_file(0xA6)->reg(138), 0);
}

TEST_F(I2cSimTest, MalformedRequestsAreRejected) {
    int fd = board.open("/dev/i2c-0", O_RDWR);
    std::vector<std::uint8_t> byte = {0x00};
    std::vector<i2c_msg> none;
    // One message more than the limit of 42; the length of 8193 below is likewise one byte over
    // its limit.
    std::vector<i2c_msg> too_many(43, write_message(0x90, byte));
    std::vector<i2c_msg> no_buffer = {{0x90, 0, 1, nullptr}};
    // The length is only claimed, as the vector holds a single byte. The request has to be refused
    // before the buffer is touched.
    std::vector<i2c_msg> too_long = {{0x90, 0, 8193, byte.data()}};
    i2c_rdwr_ioctl_data no_messages{nullptr, 1};
    struct Case {
        const char* what;
        unsigned long request;
        void* arg;
        int error;
    };
    i2c_rdwr_ioctl_data r_none{none.data(), 0};
    i2c_rdwr_ioctl_data r_many{too_many.data(), 43};
    i2c_rdwr_ioctl_data r_buffer{no_buffer.data(), 1};
    i2c_rdwr_ioctl_data r_long{too_long.data(), 1};
    // The last entry passes the record without a buffer but expects ENOTTY, so the request number
    // is judged before the record's content.
    const Case cases[] = {
        {"no messages", I2C_RDWR, &r_none, EINVAL},
        {"more than 42 messages", I2C_RDWR, &r_many, EINVAL},
        {"no message array", I2C_RDWR, &no_messages, EINVAL},
        {"no buffer", I2C_RDWR, &r_buffer, EFAULT},
        {"longer than 8192 bytes", I2C_RDWR, &r_long, EINVAL},
        {"no record", I2C_RDWR, nullptr, EFAULT},
        {"another request", I2C_SLAVE, &r_buffer, ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(board.ioctl(fd, c.request, c.arg), -1);
        EXPECT_EQ(errno, c.error);
    }
    // None of these requests reached the bus, whereas an unanswered one leaves a record marked as
    // failed.
    EXPECT_TRUE(board.i2c(0).transfers().empty());
}

class I2cBoardFileTest : public I2cSimTest {
  protected:
    // Starts from the default board and lets the file change only the listed devices. A key holds
    // the bus number and the hexadecimal address. Static because it runs before the base class is
    // constructed.
    static BoardConfig config() {
        BoardConfig c = default_board_config();
        std::istringstream in("i2c.1.98 = absent\n"
                              "i2c.0.50 = present\n"
                              "i2c.0.A6 = present\n");
        std::string error;
        EXPECT_TRUE(parse_board_file(in, c, error)) << error;
        return c;
    }
    I2cBoardFileTest() : I2cSimTest(config()) {}
};

TEST_F(I2cBoardFileTest, ListedDevicesAnswerOrNot) {
    EXPECT_FALSE(board.i2c(1).device(0x98)->answers());
    EXPECT_TRUE(board.i2c(1).device(0x9A)->answers());
    EXPECT_TRUE(board.i2c(0).device(0xA6)->answers());
    EXPECT_EQ(board.i2c(0).register_file(0xA6)->size(), 139);
    ASSERT_NE(board.i2c(0).device(0x50), nullptr);
    EXPECT_EQ(board.i2c(0).register_file(0x50)->size(), 256);
    EXPECT_EQ(board.i2c(1).device(0x50), nullptr);
}

// The trace decodes the transfer records on the I2C nodes, one line per message.
TEST_F(I2cSimTest, TraceLinesOfI2cTransfers) {
    std::ostringstream out;
    TraceLog log(out);
    TracingDevices devices(board, log);
    int fd = devices.open("/dev/i2c-1", O_RDWR);
    board.i2c(1).register_file(0x98)->set_reg(0x04, 0x3F);
    std::vector<std::uint8_t> index = {0x04};
    std::vector<std::uint8_t> value(2);
    std::vector<i2c_msg> combined = {write_message(0x98, index), read_message(0x98, value)};
    rdwr(devices, fd, combined);
    std::vector<i2c_msg> unanswered = {write_message(0x50, index), read_message(0x50, value)};
    errno = 0;
    EXPECT_EQ(rdwr(devices, fd, unanswered), -1);
    EXPECT_EQ(errno, ENXIO) << "the trace keeps the driver's error";
    devices.close(fd);
    // A descriptor that is no I2C node is not decoded as one.
    int chip = devices.open(kChipDevicePath, O_RDWR);
    rdwr(devices, chip, combined);
    EXPECT_EQ(out.str(), "I 1 98 W 04\n"
                         "I 1 98 R 3F 00\n"
                         "I 1 50 W 04 NAK\n"
                         "I 1 50 R NAK\n");
}

// A device that reacts to the bus: what it saw, in order.
class RecordingDevice : public I2cDevice {
  public:
    explicit RecordingDevice(std::vector<std::string>& seen) : seen_(seen) {}
    bool answers() const override { return true; }
    void start() override { seen_.push_back("start"); }
    void stop() override { seen_.push_back("stop"); }
    bool write(std::span<const std::uint8_t> bytes) override {
        seen_.push_back("write " + std::to_string(bytes.size()));
        return bytes.empty() || bytes[0] != 0xEE;
    }
    void read(std::span<std::uint8_t> bytes) override {
        seen_.push_back("read " + std::to_string(bytes.size()));
        std::fill(bytes.begin(), bytes.end(), 0x5A);
    }

  private:
    std::vector<std::string>& seen_;
};

TEST(I2cBusHooks, EachMessageStartsAndTheTransferStopsEveryDeviceItAddressed) {
    std::vector<std::string> seen;
    I2cBus bus;
    bus.fit(0x60, std::make_unique<RecordingDevice>(seen));
    std::vector<std::uint8_t> index{0x04};
    std::vector<std::uint8_t> data(2);
    std::vector<i2c_msg> combined{write_message(0x60, index), read_message(0x60, data)};
    i2c_rdwr_ioctl_data request{combined.data(), 2};
    EXPECT_EQ(bus.transfer(request), 2);
    EXPECT_THAT(seen, ElementsAre("start", "write 1", "start", "read 2", "stop"));
    EXPECT_THAT(data, ElementsAre(0x5A, 0x5A));

    seen.clear();
    std::vector<std::uint8_t> refused{0xEE, 0x01};
    std::vector<i2c_msg> failing{write_message(0x60, refused), read_message(0x60, data)};
    i2c_rdwr_ioctl_data nak{failing.data(), 2};
    errno = 0;
    EXPECT_EQ(bus.transfer(nak), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_THAT(seen, ElementsAre("start", "write 2", "stop")) << "a NAK still ends in a STOP";
}

} // namespace
} // namespace c812::sim
