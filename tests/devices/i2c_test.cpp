#include "devices/i2c_bus.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands between the program and the board: records opens and closes, makes
// listed nodes fail to open and the n-th request fail.
class FaultyDevices : public Devices {
  public:
    // Keeps only a reference, so the wrapped devices must outlive this object.
    explicit FaultyDevices(Devices& inner) : inner_(inner) {}

    int open(const char* path, int flags) override {
        // Recorded before the check, so a failed attempt is listed too, whereas open_count counts
        // only the calls passed on. That lets open_count be compared with close_count even when a
        // node is missing.
        opened.emplace_back(path);
        open_flags.push_back(flags);
        if (unopenable.contains(path)) {
            errno = ENOENT;
            return -1;
        }
        ++open_count;
        return inner_.open(path, flags);
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        // The failing request is counted but does not reach the board. Since the counter moves on,
        // exactly one request fails and later ones pass.
        if (++requests == failing_request) {
            errno = EIO;
            return -1;
        }
        return inner_.ioctl(fd, request, arg);
    }
    int close(int fd) override {
        ++close_count;
        return inner_.close(fd);
    }

    std::set<std::string> unopenable;
    int failing_request = 0; // counted from 1; 0: none fails
    std::vector<std::string> opened;
    std::vector<int> open_flags;
    int open_count = 0;
    int close_count = 0;
    int requests = 0;

  private:
    Devices& inner_;
};

class I2cTest : public SimFixture {
  protected:
    I2cTest() { attach(); }
    void reset_with(const sim::BoardConfig& config) {
        reset(config);
        attach();
    }
    void attach() {
        devices = std::make_unique<FaultyDevices>(*board);
        use_devices(*devices);
    }
    sim::I2cRegisterFile& device(int bus, int address) {
        return *board->i2c(bus).register_file(address);
    }

    std::unique_ptr<FaultyDevices> devices;
};

TEST_F(I2cTest, AByteReadSendsTheIndexThenReadsInASeparateRequest) {
    device(1, 0x90).set_reg(0x5A, 0x3C);
    EXPECT_EQ(C81x_i2c_readb(1, 0x90, 0x5A), 0x3C);
    EXPECT_THAT(take_trace(), ElementsAre("I 1 90 W 5A", "I 1 90 R 3C"));
    // No repeated start: two requests of one message each.
    EXPECT_EQ(board->i2c(1).transfers(),
              (std::vector<sim::I2cTransfer>{{{{0x90, false, {0x5A}}}, false},
                                             {{{0x90, true, {0x3C}}}, false}}));
    EXPECT_THAT(devices->opened, ElementsAre("/dev/i2c-1"));
    EXPECT_THAT(devices->open_flags, ElementsAre(O_RDWR));
    EXPECT_EQ(devices->close_count, 1);
    EXPECT_EQ(console.out + console.err, "");
}

TEST_F(I2cTest, AByteWriteIsOneMessageOfIndexAndValue) {
    EXPECT_EQ(C81x_i2c_writeb(1, 0x98, 0x04, 0x1C), 1);
    // Only the low byte of the value is sent: 0x1A7 goes out as 0xA7, and the call still reports
    // success.
    EXPECT_EQ(C81x_i2c_writeb(1, 0x98, 0x05, 0x1A7), 1);
    EXPECT_THAT(take_trace(), ElementsAre("I 1 98 W 04 1C", "I 1 98 W 05 A7"));
    EXPECT_EQ(device(1, 0x98).reg(0x04), 0x1C);
    EXPECT_EQ(device(1, 0x98).reg(0x05), 0xA7);
    EXPECT_EQ(board->i2c(1).transfers().size(), 2u);
    EXPECT_EQ(devices->open_count, 2);
    EXPECT_EQ(devices->close_count, 2);
}

TEST_F(I2cTest, BusOneIsI2c1AndEveryOtherBusI2c0) {
    const std::pair<int, const char*> buses[] = {
        {0, "/dev/i2c-0"}, {1, "/dev/i2c-1"}, {2, "/dev/i2c-0"}, {-1, "/dev/i2c-0"}};
    for (auto [bus, path] : buses) {
        SCOPED_TRACE(bus);
        // The list grows with each open, so it is emptied to leave only the path of this round.
        devices->opened.clear();
        EXPECT_EQ(C81x_i2c_writeb(bus, 0x90, 0x01, 0x02), 1);
        EXPECT_THAT(devices->opened, ElementsAre(path));
    }
}

TEST_F(I2cTest, MultiByteTransfersTravelInOneMessage) {
    const std::uint8_t data[] = {0x11, 0x22, 0x33};
    EXPECT_EQ(C81x_I2C_WRITE(0, 0x90, 0x10, data), 1);
    std::uint8_t buffer[3] = {};
    EXPECT_EQ(C81x_I2C_READ(0, 0x90, 0x10, buffer), 1);
    EXPECT_THAT(buffer, ElementsAre(0x11, 0x22, 0x33));
    EXPECT_THAT(take_trace(),
                ElementsAre("I 0 90 W 10 11 22 33", "I 0 90 W 10", "I 0 90 R 11 22 33"));

    // 255 data bytes are the most that is accepted: with the register index in front the message
    // is 256 bytes long. One byte more is refused in the next test.
    std::vector<std::uint8_t> longest(255, 0x5A);
    EXPECT_EQ(C81x_I2C_WRITE(0, 0x90, 0x00, longest), 1);
    EXPECT_EQ(board->i2c(0).transfers().back().messages.at(0).data.size(), 256u);
}

TEST_F(I2cTest, TransfersThatNoMessageCanCarryAreRefusedWithoutTouchingTheBus) {
    std::vector<std::uint8_t> too_long(256, 0x5A);
    EXPECT_EQ(C81x_I2C_WRITE(0, 0x90, 0x00, too_long), 0);
    EXPECT_EQ(C81x_I2C_READ(0, 0x90, 0x00, std::span<std::uint8_t>()), 0);
    EXPECT_THAT(devices->opened, IsEmpty());
    // The register still holds 0 rather than 0x5A, so no part of the refused write arrived.
    EXPECT_EQ(device(0, 0x90).reg(0x00), 0);
}

// One fault with everything it should cause; the fields from result on are expectations, the ones
// before them set up the fault.
struct FailureCase {
    const char* what;
    bool write;
    bool node_missing;
    bool device_absent;
    int failing_request;
    int result;
    const char* out;
    std::string err;
    std::vector<std::string> trace;
};

TEST_F(I2cTest, FailuresAreReportedAndTheProgramGoesOn) {
    // The system's own error text is looked up because its wording depends on the C library.
    const std::string nxio = std::strerror(ENXIO);
    const std::string eio = std::strerror(EIO);
    // A byte read returns 0 if its bus node cannot be opened, but the register index 0x5A once the
    // node is open and a transfer fails. In the third case the index is sent as request 1 and the
    // read is request 2, which is why failing_request is 2. Failed writes return 0 in both cases
    // and put nothing on the error stream.
    const std::vector<FailureCase> cases = {
        {"read: bus node missing",
         false,
         true,
         false,
         0,
         0,
         "C81x_I2C_READ:i2c open fail!!\ni2c read fail\n",
         "",
         {}},
        {"read: device does not answer its index",
         false,
         false,
         true,
         0,
         0x5A,
         "i2c read fail\n",
         "C81x_I2C_READ:i2c ioctl W err: " + nxio + "\n",
         {"I 0 90 W 5A NAK"}},
        {"read: the read message fails",
         false,
         false,
         false,
         2,
         0x5A,
         "i2c read fail\n",
         "C81x_I2C_READ:i2c ioctl R err: " + eio + "\n",
         {"I 0 90 W 5A", "I 0 90 R NAK"}},
        {"write: bus node missing",
         true,
         true,
         false,
         0,
         0,
         "C81x_I2C_WRITE:i2c open fail!!\n",
         "",
         {}},
        {"write: device does not answer",
         true,
         false,
         true,
         0,
         0,
         "C81x_I2C_WRITE:i2c ch0 ioctl err id=90\n",
         "",
         {"I 0 90 W 5A 77 NAK"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::BoardConfig config = sim::default_board_config();
        if (c.device_absent)
            config.i2c_present[{0, 0x90}] = false;
        reset_with(config);
        // 0xC3 differs from the index 0x5A and from the written 0x77, so it is clear whether a
        // stored value was returned or overwritten.
        device(0, 0x90).set_reg(0x5A, 0xC3);
        if (c.node_missing)
            devices->unopenable.insert("/dev/i2c-0");
        devices->failing_request = c.failing_request;

        int result = c.write ? C81x_i2c_writeb(0, 0x90, 0x5A, 0x77) : C81x_i2c_readb(0, 0x90, 0x5A);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(console.out, c.out);
        EXPECT_EQ(console.err, c.err);
        EXPECT_EQ(take_trace(), c.trace);
        EXPECT_EQ(devices->close_count, devices->open_count);
        // Only a failed byte read pauses, for one second.
        EXPECT_EQ(clock.now_us(), c.write ? 0 : 1'000'000);
        EXPECT_EQ(device(0, 0x90).reg(0x5A), 0xC3);
    }
}

} // namespace
} // namespace c812::test
