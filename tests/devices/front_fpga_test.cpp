#include "devices/front_fpga.h"

#include "support/sim_fixture.h"

#include <gmock/gmock.h>

namespace c812::test {
namespace {

using ::testing::ElementsAre;

class FrontFpgaTest : public SimFixture {};

TEST_F(FrontFpgaTest, RegistersLieOnBus0AtA6) {
    EXPECT_EQ(Front_FPGA_Write(0x8A, 0x5E), 1);
    EXPECT_EQ(Front_FPGA_Read(0x8A), 0x5E);
    EXPECT_THAT(take_trace(), ElementsAre("I 0 A6 W 8A 5E", "I 0 A6 W 8A", "I 0 A6 R 5E"));
    EXPECT_EQ(board->i2c(0).register_file(0xA6)->reg(0x8A), 0x5E);
    EXPECT_EQ(console.out, "");
}

TEST_F(FrontFpgaTest, ARegisterPastTheLastIsNotAcknowledged) {
    EXPECT_EQ(Front_FPGA_Write(kFrontFpgaRegisters, 0x01), 0);
    // A failed read returns the register index it was asked for, here 0x8B, so the value alone
    // does not show the failure.
    EXPECT_EQ(Front_FPGA_Read(kFrontFpgaRegisters), kFrontFpgaRegisters);
    EXPECT_EQ(console.out, "C81x_I2C_WRITE:i2c ch0 ioctl err id=a6\ni2c read fail\n");
    EXPECT_THAT(take_trace(), ElementsAre("I 0 A6 W 8B 01 NAK", "I 0 A6 W 8B NAK"));
}

} // namespace
} // namespace c812::test
