/*
 * Runs the register set-up routines against a simulated board and judges them by two records: the
 * values that registers end up holding and the ordered log of device requests. The fixture opens
 * the chip, loads the system parameters and then empties the console and the log, so a test sees
 * just what its own call produced. Value checks go through expect_registers, order checks through
 * writes. The DDR test also puts a timing wrapper between code and board. Channel 1 registers sit
 * 11 banks above those of channel 0.
 */
#include "pipeline/chip_bringup.h"

#include "core/system_param.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using Kind = sim::ChipRequest::Kind;

struct RegisterCase {
    int bank, reg, width;
    std::uint32_t value;
};

class ChipBringUpTest : public SimFixture {
  protected:
    // Clearing comes last, so that console output and requests from the set-up cannot count
    // towards a test that compares the whole output or the first write.
    void SetUp() override {
        open_chip();
        Set_C812A_System_Param();
        forget_output();
        board->clear_requests();
    }

    void expect_registers(const std::vector<RegisterCase>& cases) {
        for (const RegisterCase& r : cases)
            EXPECT_EQ(board->chip().stored(r.bank, r.reg, r.width), r.value)
                << std::hex << "bank " << r.bank << " reg " << r.reg;
    }

    std::vector<sim::ChipRequest> writes() const {
        std::vector<sim::ChipRequest> w;
        std::copy_if(board->requests().begin(), board->requests().end(), std::back_inserter(w),
                     [](const sim::ChipRequest& r) { return r.kind == Kind::write; });
        return w;
    }
};

// Records the program time of every device request.
class TimedDevices : public Devices {
  public:
    TimedDevices(Devices& inner, Clock& clock) : inner_(inner), clock_(clock) {}
    int open(const char* path, int flags) override { return inner_.open(path, flags); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        // The time is taken before forwarding, so it is the moment the request was issued, even if
        // the inner call moves the clock.
        times.push_back(clock_.now_us());
        return inner_.ioctl(fd, request, arg);
    }
    int close(int fd) override { return inner_.close(fd); }
    std::vector<std::int64_t> times;

  private:
    Devices& inner_;
    Clock& clock_;
};

// TNR of 0xF is cut to 7 and appears as the upper digit of 0x71 at register 0x53 of bank 0x16. RT
// of 5 is expected at both 0x7C and 0x7D of that bank, where channel 0 holds 4.
TEST_F(ChipBringUpTest, LoadsTheFrameMemoryLayoutOfEachChannel) {
    g.PS_MWI_IP[0] = 0x25;
    g.PS_MWI_MV[0] = 9;
    g.PS_MWI_IP[1] = 3;
    g.PS_MWI_RT[1] = 5;
    g.PS_MWI_TNR[1] = 0xF; // three bits used
    set_fix_reg();
    struct ChannelCase {
        int channel;
        std::vector<RegisterCase> registers;
    };
    // Channel 1 repeats the layout 0x8000000 higher: register 0x0C holds 0 in bank 0x0B and
    // 0x8000000 in bank 0x16. Register 0x36 breaks the pattern, as its offset above 0x3A is 0x4A00
    // on channel 0 and 0x600 on channel 1.
    const ChannelCase cases[] = {
        {0, {{0x0B, 0x08, 4, 0x1E00000}, {0x0B, 0x0C, 4, 0x0000000}, {0x0B, 0x14, 4, 0x1400000},
             {0x0B, 0x18, 4, 0x0000000}, {0x0B, 0x24, 4, 0x1E00000}, {0x0B, 0x28, 1, 16},
             {0x0B, 0x29, 1, 16},        {0x0B, 0x2A, 4, 0x4400000}, {0x0B, 0x32, 4, 0x4D00000},
             {0x0B, 0x36, 4, 0x4404A00}, {0x0B, 0x3A, 4, 0x4400000}, {0x0B, 0x46, 4, 0x4D04A00},
             {0x0B, 0x4F, 4, 0x5000000}, {0x0B, 0x4E, 1, 0x25},      {0x0B, 0x54, 4, 0x5200000},
             {0x0B, 0x58, 4, 0x5600000}, {0x0B, 0x53, 1, 0x41},      {0x0B, 0x5C, 4, 0x2800000},
             {0x0B, 0x6C, 4, 0x2800000}, {0x0B, 0x78, 4, 0x3D00000}, {0x0B, 0x7C, 1, 4},
             {0x0B, 0x7D, 1, 4}}},
        {1,
         {{0x16, 0x08, 4, 0x9E00000},
          {0x16, 0x0C, 4, 0x8000000},
          {0x16, 0x20, 4, 0x9400000},
          {0x16, 0x36, 4, 0xC400600},
          {0x16, 0x3A, 4, 0xC400000},
          {0x16, 0x3E, 4, 0xCA00600},
          {0x16, 0x42, 4, 0xCA00000},
          {0x16, 0x4E, 1, 0x63},
          {0x16, 0x53, 1, 0x71},
          {0x16, 0x64, 4, 0xB600000},
          {0x16, 0x74, 4, 0xB600000},
          {0x16, 0x7C, 1, 5},
          {0x16, 0x7D, 1, 5}}},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.channel);
        expect_registers(c.registers);
    }
}

// The nine coefficients are 16-bit values from 0x31 to 0x41, three per row. With 0x4000, or 16384,
// fixed for one coefficient in the Cb and Cr rows, the other two must add up to -16384.
TEST_F(ChipBringUpTest, ColourMatrixRowsAreUnityAndZeroSumOnBothChannels) {
    set_fix_reg();
    for (int bank : {0x07, 0x12}) {
        SCOPED_TRACE(bank);
        auto coefficient = [&](int k) {
            // The cast restores the sign: a stored 0xC000 counts as -16384, not 49152.
            return static_cast<std::int16_t>(board->chip().stored(bank, 0x31 + 2 * k, 2));
        };
        EXPECT_EQ(coefficient(0) + coefficient(1) + coefficient(2), 32768) << "Y row";
        EXPECT_EQ(coefficient(3) + coefficient(4) + coefficient(5), 0) << "Cb row";
        EXPECT_EQ(coefficient(6) + coefficient(7) + coefficient(8), 0) << "Cr row";
        EXPECT_EQ(coefficient(5), 0x4000);
        EXPECT_EQ(coefficient(6), 0x4000);
    }
}

TEST_F(ChipBringUpTest, WritesTheFixedRegistersOfBothChannelsAndTheGlobalOnes) {
    set_fix_reg();
    // Adding 11 turns each channel 0 bank into its channel 1 partner, for example 0x04 into 0x0F
    // and 0x09 into 0x14.
    for (int offset : {0, 11}) {
        SCOPED_TRACE(offset);
        std::vector<std::uint32_t> filter, run;
        for (int reg = 0x11; reg <= 0x17; ++reg)
            filter.push_back(board->chip().stored(0x04 + offset, reg, 1));
        for (int reg = 0x1A; reg <= 0x20; ++reg)
            run.push_back(board->chip().stored(0x04 + offset, reg, 1));
        EXPECT_THAT(filter, ElementsAre(0x00, 0xC5, 0xC8, 0x32, 0x37, 0x3A, 0x3D));
        EXPECT_EQ(run, filter);
        std::vector<std::uint32_t> sequence;
        // Fifteen registers, 0x15 to 0x23. Those from 0x1A to 0x21 carry 8, 8, 16, 24 twice, the
        // same values the motion-vector filter sets for strength 3.
        for (int reg = 0x15; reg <= 0x23; ++reg)
            sequence.push_back(board->chip().stored(0x09 + offset, reg, 1));
        EXPECT_THAT(sequence,
                    ElementsAre(0x1F, 1, 1, 2, 8, 8, 8, 0x10, 0x18, 8, 8, 0x10, 0x18, 0, 1));
        expect_registers({{0x01 + offset, 0x18, 1, 0x20},
                          {0x05 + offset, 0x1C, 2, 0x200},
                          {0x05 + offset, 0x51, 1, 0xFF},
                          {0x05 + offset, 0x56, 1, 0xFF},
                          {0x07 + offset, 0x26, 2, 0x200},
                          {0x07 + offset, 0x30, 1, 8},
                          {0x07 + offset, 0x12, 1, 0x83},
                          {0x09 + offset, 0x0A, 2, 0x0FFF},
                          {0x09 + offset, 0x76, 1, 0x40},
                          {0x09 + offset, 0x78, 1, 8}});
    }
    expect_registers({{0x18, 0x31, 1, 0x8F},
                      {0x18, 0x51, 2, 0x8C00},
                      {0x18, 0x67, 1, 0x11},
                      {0x19, 0x38, 1, 7},
                      {0x19, 0x41, 1, 8},
                      {0x00, 0x76, 2, 0x40},
                      {0x00, 0x7A, 2, 0x4000},
                      {0x00, 0x48, 1, 0x45},
                      {0x04, 0x3C, 1, 8},
                      {0x0F, 0x3C, 1, 8},
                      {0x00, 0x01, 2, 0}});
    // The once-only registers are never written in a channel 1 bank.
    for (const auto& w : writes())
        EXPECT_NE(w.bank, 0x18 + 11);
}

TEST_F(ChipBringUpTest, ChannelsInOrderThenGlobalsThenTheLookUpTablesUnderTheirLoadControl) {
    set_fix_reg();
    auto w = writes();
    ASSERT_GT(w.size(), 4u);
    EXPECT_EQ(w.front().bank, 0x0B);
    auto first_ch1 = std::find_if(w.begin(), w.end(), [](auto& r) { return r.bank == 0x16; });
    // The search runs backwards to find the last write to bank 0x0B. base() points one past the
    // element found, hence the - 1 before comparing it with a forward iterator.
    auto last_ch0 = std::find_if(w.rbegin(), w.rend(), [](auto& r) { return r.bank == 0x0B; });
    EXPECT_LT(last_ch0.base() - 1, first_ch1) << "channel 0's layout comes first";
    auto global = std::find_if(w.begin(), w.end(), [](auto& r) { return r.bank == 0x18; });
    EXPECT_EQ(*(global - 1), (sim::ChipRequest{Kind::write, 0x12, 0x12, 1, 0x83, false}))
        << "the last fixed register of channel 1 precedes the global run";
    auto load_on =
        std::find(w.begin(), w.end(), sim::ChipRequest{Kind::write, 0x00, 0x01, 2, 0x4040, false});
    ASSERT_NE(load_on, w.end());
    EXPECT_EQ(*(load_on - 1), (sim::ChipRequest{Kind::write, 0x0F, 0x3C, 1, 8, false}));
    // The range from load_on to the end counts the opening and the closing write, so more than 2
    // means at least one table write in between.
    EXPECT_GT(w.end() - load_on, 2) << "the look-up tables are written inside the bracket";
    EXPECT_EQ(w.back(), (sim::ChipRequest{Kind::write, 0x00, 0x01, 2, 0, false}));
    EXPECT_EQ(console.out, "Set fix reg.\r\nSet fix reg done.\r\n");
}

TEST_F(ChipBringUpTest, DdrInterfaceIsStoppedTimedAndStartedStepByStep) {
    TimedDevices timed(*board, clock);
    use_devices(timed);
    set_ddr3if();
    EXPECT_EQ(console.out, "set_ddr3if():Start...Done\n");
    expect_registers({{0x19, 0x08, 1, 0x02},
                      {0x19, 0x09, 3, 0xAE},
                      {0x19, 0x0D, 1, 0x15},
                      {0x19, 0x11, 2, 0x0E0E},
                      {0x19, 0x1D, 2, 0x2626},
                      {0x19, 0x27, 2, 0x2E2E},
                      {0x19, 0x29, 4, 0x77777777},
                      {0x19, 0x2D, 2, 0x5555},
                      {0x19, 0x10, 1, 0x04},
                      {0x00, 0x03, 1, 0xF8},
                      {0x00, 0x06, 1, 0x41}});
    auto w = writes();
    // More than seven writes keep the first two and the last five from overlapping, and keep the
    // iterator arithmetic below in range.
    ASSERT_GT(w.size(), 7u);
    EXPECT_THAT(std::vector(w.begin(), w.begin() + 2),
                ElementsAre(sim::ChipRequest{Kind::write, 0x00, 0x06, 1, 0, false},
                            sim::ChipRequest{Kind::write, 0x00, 0x03, 1, 0, false}));
    // Register 0x03 gains bits without losing earlier ones: 0x80, then 0xE0, then 0xF8. The write
    // to register 0x10 of bank 0x19 must fall between the last two.
    EXPECT_THAT(std::vector(w.end() - 5, w.end()),
                ElementsAre(sim::ChipRequest{Kind::write, 0x00, 0x03, 1, 0x80, false},
                            sim::ChipRequest{Kind::write, 0x00, 0x03, 1, 0xE0, false},
                            sim::ChipRequest{Kind::write, 0x19, 0x10, 1, 0x04, false},
                            sim::ChipRequest{Kind::write, 0x00, 0x03, 1, 0xF8, false},
                            sim::ChipRequest{Kind::write, 0x00, 0x06, 1, 0x41, false}));
    // Everything up to the first start step at once; then 10 ms after each step.
    const auto& r = board->requests();
    // Equal lengths let times[i] stand for r[i], which the index arithmetic below relies on.
    ASSERT_EQ(timed.times.size(), r.size());
    // w[w.size() - 5] is the write of 0x80 to register 0x03. Its position is looked up in the full
    // log, because indices in w skip the reads.
    auto first_step = std::find(r.begin(), r.end(), w[w.size() - 5]) - r.begin();
    EXPECT_EQ(timed.times[first_step], 0);
    std::vector<std::int64_t> step_times;
    for (std::size_t i = first_step; i < r.size(); ++i)
        if (r[i].kind == Kind::write)
            step_times.push_back(timed.times[i]);
    EXPECT_THAT(step_times, ElementsAre(0, 10000, 20000, 30000, 40000));
    // Five steps of 10 ms: the wait after the last write brings the clock to 50 ms.
    EXPECT_EQ(clock.now_us(), 50000);
}

TEST_F(ChipBringUpTest, FrontEndClearsTheMeasuredInputOfBothChannels) {
    for (int c = 0; c < 2; ++c) {
        // 77 is a value the call must not leave behind, so a field it skips shows up.
        for (int* field : {g.PI_VTOTAL, g.PI_HTOTAL, g.PI_RGFH, g.PI_RGFV, g.PI_ACT_HST,
                           g.PI_ACT_HW, g.PI_ACT_VST, g.PI_ACT_VW, g.PI_SCAN_MODE, g.PI_IFORMAT,
                           g.PI_COLOR_SPEC, g.PI_SF24, g.PI_ASP})
            field[c] = 77;
    }
    set_frontend();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        for (int* field :
             {g.PI_VTOTAL, g.PI_HTOTAL, g.PI_RGFH, g.PI_RGFV, g.PI_ACT_HST, g.PI_ACT_HW,
              g.PI_ACT_VST, g.PI_ACT_VW, g.PI_SCAN_MODE, g.PI_IFORMAT, g.PI_COLOR_SPEC, g.PI_SF24})
            EXPECT_EQ(field[c], 0);
        EXPECT_EQ(g.PI_ASP[c], 1000000);
    }
    // The routine resets program variables alone and sends nothing to the chip.
    EXPECT_TRUE(board->requests().empty());
}

// Just the values are compared, in write order. Four addresses 0xA00000 apart are used: the first
// four writes begin with the highest, 0x9E00000, and the next four run upwards from 0x8000000.
TEST_F(ChipBringUpTest, ScalerLayoutIsRestoredInItsOwnOrder) {
    set_scaler_frame_memory(1);
    std::vector<std::uint32_t> values;
    for (const auto& w : writes()) {
        EXPECT_EQ(w.bank, 0x16);
        values.push_back(w.value);
    }
    EXPECT_THAT(values, ElementsAre(0x9E00000, 0x8000000, 0x8A00000, 0x9400000, 0x8000000,
                                    0x8A00000, 0x9400000, 0x9E00000, 16, 16));
}

} // namespace
} // namespace c812::test
