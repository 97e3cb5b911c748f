/*
 * Checks two separate kinds of GPIO: the chip's own pins, reached through registers of bank 0x17,
 * and the host lines, reached by requests to a device driver. The chip tests preset registers, run
 * one operation on a pin mask and compare the exact reads and writes. The host tests follow the
 * driver from its opening through configure and set requests to failure, with g.GPIO_fd as the
 * shared state: it is non-negative while the driver is usable, and one failed request makes it
 * negative, after which calls are refused. A final test checks the raw bytes of the driver
 * records.
 */
#include "devices/gpio.h"

#include "board_devices.h"
#include "core/globals.h"

#include <array>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pins are grouped by eight, one register per group: pin 38 is 4 * 8 + 6, so bit 6 (0x40) of group
// 4. Pins 31 and 32 are neighbours but lie in groups 3 and 4, which makes them a test of crossing
// a group boundary.
constexpr PinMask kPin20 = pin_mask(20), kPin23 = pin_mask(23), kPin31 = pin_mask(31),
                  kPin32 = pin_mask(32), kPin38 = pin_mask(38);

struct Preset {
    int reg; // bank 0x17
    int value;
};

// One operation on a mask with the exact bus trace it must cause; an empty trace means that the
// chip must not be touched at all.
struct PinCase {
    const char* name;
    int (*operation)(PinMask);
    PinMask mask;
    std::vector<Preset> presets;
    std::vector<std::string> trace;
};

class ChipGpioTest : public BoardDevicesTest, public ::testing::WithParamInterface<PinCase> {
  protected:
    // Writes straight to the simulated chip, so the presets leave no lines in the trace that the
    // test compares.
    void preset(const std::vector<Preset>& presets) {
        for (const Preset& p : presets)
            board->chip().write(0x17, p.reg, 1, static_cast<std::uint32_t>(p.value));
    }
};

// C812A_GPIO_Set_Type takes the type as an extra argument; these wrappers each fix one type so
// that it fits the function pointer in PinCase.
int set_input(PinMask mask) {
    return C812A_GPIO_Set_Type(kGpioInput, mask);
}
int set_output(PinMask mask) {
    return C812A_GPIO_Set_Type(kGpioOutput, mask);
}
int set_special(PinMask mask) {
    return C812A_GPIO_Set_Type(kGpioSpecialFunction, mask);
}
int set_type_3(PinMask mask) {
    return C812A_GPIO_Set_Type(3, mask);
}

TEST_P(ChipGpioTest, ChangesTheRowsOfTheRightGroups) {
    const PinCase& c = GetParam();
    preset(c.presets);
    c.operation(c.mask);
    EXPECT_EQ(take_trace(), c.trace);
}

// Each kind of register has one row per group, so the group number is added to the row of group 0:
// direction starts at 0x10, output level at 0x17, special function at 0x25 and pull-down at 0x2C.
// For pin 31 (group 3, bit 7) as an output, row 0x28 goes from 0xFF to 0x7F to end the special
// function, then row 0x13 from 0x01 to 0x81 to set the direction. A pull-down is switched on by
// clearing its bit, 0xFF to 0xEF for pin 20. Groups end at pin 55, so higher pins cause no access.
INSTANTIATE_TEST_SUITE_P(
    Operations, ChipGpioTest,
    ::testing::Values(PinCase{"OutputAcrossTwoGroups",
                              set_output,
                              kPin31 | kPin32,
                              {{0x28, 0xFF}, {0x29, 0xFF}, {0x13, 0x01}},
                              {"S 17", "R 17 28 1 000000FF", "W 17 28 1 0000007F",
                               "R 17 13 1 00000001", "W 17 13 1 00000081", "R 17 29 1 000000FF",
                               "W 17 29 1 000000FE", "R 17 14 1 00000000", "W 17 14 1 00000001"}},
                      PinCase{"InputClearsSpecialFunctionThenDirection",
                              set_input,
                              kPin20,
                              {{0x27, 0x10}, {0x12, 0xFF}},
                              {"S 17", "R 17 27 1 00000010", "W 17 27 1 00000000",
                               "R 17 12 1 000000FF", "W 17 12 1 000000EF"}},
                      PinCase{"SpecialFunctionLeavesTheDirection",
                              set_special,
                              kPin38,
                              {{0x29, 0x01}},
                              {"S 17", "R 17 29 1 00000001", "W 17 29 1 00000041"}},
                      PinCase{"UnknownTypeDoesNothing", set_type_3, kPin20 | kPin38, {}, {}},
                      PinCase{"PinsAbove55HaveNoRegister", set_output, PinMask{1} << 60, {}, {}},
                      PinCase{"SetBitsTouchesOnlyTheLowestGroup",
                              C812A_GPIO_SetBits,
                              kPin23 | kPin31,
                              {{0x19, 0x01}, {0x1A, 0x00}},
                              {"S 17", "R 17 19 1 00000001", "W 17 19 1 00000081"}},
                      PinCase{"ResetBitsTouchesOnlyTheLowestGroup",
                              C812A_GPIO_ResetBits,
                              pin_mask(0) | kPin38,
                              {{0x17, 0xFF}, {0x1B, 0xFF}},
                              {"S 17", "R 17 17 1 000000FF", "W 17 17 1 000000FE"}},
                      PinCase{"SetBitsOfNoPin", C812A_GPIO_SetBits, 0, {}, {}},
                      PinCase{
                          "ResetBitsAbovePin55", C812A_GPIO_ResetBits, PinMask{1} << 63, {}, {}},
                      PinCase{"PulldownInEveryGroup",
                              C812A_GPIO_Set_Pulldown,
                              kPin20 | kPin38,
                              {{0x2E, 0xFF}, {0x30, 0xFF}},
                              {"S 17", "R 17 2E 1 000000FF", "W 17 2E 1 000000EF",
                               "R 17 30 1 000000FF", "W 17 30 1 000000BF"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardDevicesTest, ReadInputDataBitReadsThePinLevels) {
    sim::BoardConfig config = sim::default_board_config();
    config.genlock_circuit = true; // strap pin 20 high
    restart(config);
    // An empty mask gives 0 without any bus access.
    EXPECT_EQ(C812A_GPIO_ReadInputDataBit(0), 0);
    EXPECT_THAT(take_trace(), IsEmpty());

    EXPECT_EQ(C812A_GPIO_ReadInputDataBit(kPin20), 1);
    // Only the lowest group is read: pin 38 does not count.
    EXPECT_EQ(C812A_GPIO_ReadInputDataBit(kPin20 | kPin38), 1);
    // The bank is selected once for both calls: the second finds bank 0x17 still selected. Pin 20
    // is bit 4 of input row 0x20, hence 0x10.
    EXPECT_THAT(take_trace(), ElementsAre("S 17", "R 17 20 1 00000010", "R 17 20 1 00000010"));

    // An output pin reads what the chip drives on it, not the strap.
    C812A_GPIO_Set_Type(kGpioOutput, kPin20);
    EXPECT_EQ(C812A_GPIO_ReadInputDataBit(kPin20), 0);
    C812A_GPIO_Set_Type(kGpioOutput, kPin38);
    C812A_GPIO_SetBits(kPin38);
    EXPECT_EQ(C812A_GPIO_ReadInputDataBit(kPin38), 1);
}

// ---- Host GPIO

struct NodeCase {
    const char* name;
    bool mknod, insmod;
    sim::DeviceSetting device;
    int opened;
};

class HostGpioOpenTest : public BoardDevicesTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(HostGpioOpenTest, OpensTheNodeOnceTheDriverIsThere) {
    const NodeCase& c = GetParam();
    sim::BoardConfig config = sim::default_board_config();
    config.gpio = c.device;
    // The false keeps the driver from being set up by the restart, so that each case can leave out
    // the node or the module on purpose.
    restart(config, false);
    if (c.mknod)
        g.os.shell->run("mknod " + g.os.home_path("C81X_GPIO_Driver") + " c 219 0");
    if (c.insmod)
        g.os.shell->run("insmod ./C81X_GPIO_Driver.ko");
    // Discards whatever the restart and the shell commands recorded, so the count below covers
    // only the calls under test.
    take_trace();
    EXPECT_EQ(C81X_CPU_GPIO_Init(), c.opened);
    EXPECT_EQ(g.GPIO_fd >= 0, c.opened == 1);
    // Without the driver nothing reaches it.
    EXPECT_EQ(C81X_CPU_GPIO_Write(47, 1), c.opened);
    // One successful write takes two requests, first configuring the line and then setting its
    // level.
    EXPECT_EQ(take_trace().size(), c.opened == 1 ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Driver, HostGpioOpenTest,
                         ::testing::Values(NodeCase{"Loaded", true, true, {}, 1},
                                           NodeCase{"NodeOnly", true, false, {}, 0},
                                           NodeCase{"ModuleOnly", false, true, {}, 0},
                                           NodeCase{"Absent", true, true, {false, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Setting a level always costs a configure request first, even if the caller never set up the
// line; C81X_CPU_GPIO_Option alone sends just the configure request.
TEST_F(BoardDevicesTest, WriteMakesTheLineAnOutputFirst) {
    EXPECT_EQ(C81X_CPU_GPIO_Option(43, 1, 1), 1);
    EXPECT_EQ(C81X_CPU_GPIO_Write(47, 1), 1);
    EXPECT_EQ(C81X_CPU_GPIO_Write(48, 0), 1);
    EXPECT_THAT(take_trace(), ElementsAre("G CFG 43 1 1", "G CFG 47 1 1", "G SET 47 1",
                                          "G CFG 48 1 1", "G SET 48 0"));
    EXPECT_TRUE(board->host_gpio().is_output(43));
    EXPECT_TRUE(board->host_gpio().level(47));
    EXPECT_FALSE(board->host_gpio().level(48));
}

TEST_F(BoardDevicesTest, LinesOutsideTheDriversRangeAreRefused) {
    EXPECT_EQ(C81X_CPU_GPIO_Write(256, 1), 0);
    EXPECT_EQ(C81X_CPU_GPIO_Option(-1, 1, 1), 0);
    EXPECT_THAT(take_trace(), IsEmpty());
    // A refused line number is not a driver failure: the descriptor stays open, unlike after a
    // failed request.
    EXPECT_GE(g.GPIO_fd, 0);
}

// fail_after is the place of the failing request within the write under test: 1 is its configure
// request, 2 its set request.
struct FailureCase {
    const char* name;
    int fail_after;
    std::vector<std::string> trace;
};

class HostGpioFailureTest : public BoardDevicesTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HostGpioFailureTest, OneFailedRequestClosesTheDriverForGood) {
    const FailureCase& c = GetParam();
    sim::BoardConfig config = sim::default_board_config();
    // Two good requests first.
    config.gpio.fail_after = c.fail_after + 2;
    restart(config);
    C81X_CPU_GPIO_Write(50, 1);
    take_trace();

    EXPECT_EQ(C81X_CPU_GPIO_Write(47, 0), 0);
    EXPECT_EQ(take_trace(), c.trace);
    EXPECT_LT(g.GPIO_fd, 0);
    // Later calls return 0 without sending anything, since the negative descriptor stops them
    // before the driver.
    EXPECT_EQ(C81X_CPU_GPIO_Write(48, 1), 0);
    EXPECT_EQ(C81X_CPU_GPIO_Option(49, 1, 1), 0);
    EXPECT_THAT(take_trace(), IsEmpty());
    // The line keeps its last level.
    EXPECT_TRUE(board->host_gpio().level(50));
    EXPECT_FALSE(board->host_gpio().is_output(48));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HostGpioFailureTest,
    ::testing::Values(FailureCase{"ConfigureFails", 1, {"G CFG 47 1 1 FAIL"}},
                      FailureCase{"WriteFails", 2, {"G CFG 47 1 1", "G SET 47 0 FAIL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Records what the program hands the driver, byte for byte.
class RecordingDevices : public Devices {
  public:
    // The request number with the first eight bytes of its argument; the defaulted comparison lets
    // the test list whole records.
    struct Request {
        unsigned long number;
        std::array<std::uint8_t, 8> bytes;
        bool operator==(const Request&) const = default;
    };

    int open(const char* path, int flags) override {
        opened_path = path;
        opened_flags = flags;
        // Any non-negative number would do as a descriptor, since no real file stands behind it
        // and ioctl and close ignore it.
        return 7;
    }
    int ioctl(int, unsigned long request, void* arg) override {
        Request r{request, {}};
        const auto* bytes = static_cast<const std::uint8_t*>(arg);
        // Copies the bytes during the call, because the caller's record need not outlive it. The
        // argument must point to at least eight readable bytes.
        std::copy(bytes, bytes + 8, r.bytes.begin());
        requests.push_back(r);
        return 0;
    }
    int close(int) override { return 0; }

    std::string opened_path;
    int opened_flags = -1;
    std::vector<Request> requests;
};

TEST_F(BoardDevicesTest, DriverRecordsCarryLineModeValueAndOption) {
    RecordingDevices devices;
    use_devices(devices);
    // Opening comes after use_devices so that it reaches the recorder, which then sees the path
    // and the flags.
    ASSERT_EQ(C81X_CPU_GPIO_Init(), 1);
    EXPECT_EQ(devices.opened_path, (home_dir / "C81X_GPIO_Driver").string());
    EXPECT_EQ(devices.opened_flags, O_RDWR);

    C81X_CPU_GPIO_Option(45, 1, 1);
    C81X_CPU_GPIO_Write(46, 1);
    using R = RecordingDevices::Request;
    EXPECT_THAT(devices.requests,
                ElementsAre(R{0xB0, {45, 0, 1, 0, 1, 0, 0, 0}}, R{0xB0, {46, 0, 1, 0, 1, 0, 0, 0}},
                            R{0xB2, {46, 0, 0, 1, 0, 0, 0, 0}}));
}

} // namespace
} // namespace c812::test
