#include "devices/hdmi_receiver.h"
#include "devices/hdmi_transmitter.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>

namespace c812::test {
namespace {

using ::testing::ElementsAre;

struct Transceiver {
    const char* name;
    int bus;
    int address;
    std::function<int(int)> read;
    std::function<int(int, int)> write;
};

const std::vector<Transceiver>& transceivers() {
    static const std::vector<Transceiver> all = {
        {"receiver of input 1", 0, 0x90, [](int r) { return IT6605_readb(0, 0x90, r); },
         [](int r, int v) { return IT6605_writeb(0, 0x90, r, v); }},
        {"receiver of input 2", 1, 0x90, [](int r) { return IT6605_readb(1, 0x90, r); },
         [](int r, int v) { return IT6605_writeb(1, 0x90, r, v); }},
        {"transmitter of output 1", 1, 0x98, IT6613_OUT_1_Read_Byte, IT6613_OUT_1_Write_Byte},
        {"transmitter of output 2", 1, 0x9A, IT6613_OUT_2_Read_Byte, IT6613_OUT_2_Write_Byte},
    };
    return all;
}

std::string message(const Transceiver& t, const char* rest) {
    char head[16];
    std::snprintf(head, sizeof head, "I %d %02X ", t.bus, t.address);
    return head + std::string(rest);
}

class TransceiverTest : public SimFixture {};

TEST_F(TransceiverTest, EachAccessorReachesItsOwnDevice) {
    for (const Transceiver& t : transceivers()) {
        SCOPED_TRACE(t.name);
        reset();
        EXPECT_EQ(t.write(0x04, 0x1C), 1);
        EXPECT_EQ(t.read(0x04), 0x1C);
        EXPECT_THAT(take_trace(),
                    ElementsAre(message(t, "W 04 1C"), message(t, "W 04"), message(t, "R 1C")));
        // No other device on either bus saw the write.
        for (const Transceiver& other : transceivers()) {
            if (other.bus != t.bus || other.address != t.address) {
                EXPECT_EQ(board->i2c(other.bus).register_file(other.address)->reg(0x04), 0)
                    << other.name;
            }
        }
    }
}

TEST_F(TransceiverTest, ATransmitterThatDoesNotAnswerReadsAsItsRegisterIndex) {
    sim::BoardConfig config = sim::default_board_config();
    config.i2c_present[{1, 0x9A}] = false;
    reset(config);
    // The result equals the index asked for, so only the console text reveals the failed read.
    EXPECT_EQ(IT6613_OUT_2_Read_Byte(0x33), 0x33);
    EXPECT_EQ(IT6613_OUT_2_Write_Byte(0x33, 0x01), 0);
    EXPECT_EQ(console.out, "i2c read fail\nC81x_I2C_WRITE:i2c ch1 ioctl err id=9a\n");
    // Its neighbour on the bus still answers.
    EXPECT_EQ(IT6613_OUT_1_Write_Byte(0x33, 0x01), 1);
}

} // namespace
} // namespace c812::test
