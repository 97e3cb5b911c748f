/*
 * Drives the deinterlacer set-up in simulation and compares the register writes it sends with
 * worked-out tables. The tests put the input state straight into the global variables, often
 * through identify, call set_ip or one of its blocks, and then look at the logged writes or at the
 * values the chip holds. take_writes empties the log, so successive calls within a test are judged
 * apart. Channel 1 uses the banks 11 above those of channel 0. The interpolation table is rebuilt
 * from the writes by loaded_table and compared with half_a and half_b.
 */
#include "pipeline/deinterlacer.h"

#include "input/mode_table.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <optional>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = sim::ChipRequest::Kind;

// Deinterlacer, input stage and frame memory banks of each channel.
constexpr int kIpBank[2] = {0x09, 0x14};
constexpr int kInputBank[2] = {0x07, 0x12};
constexpr int kMemoryBank[2] = {0x0B, 0x16};
constexpr int kNrBank[2] = {0x0A, 0x15};

// Rows of the shipped mode table.
constexpr int k480i = 36;
constexpr int k1080i59 = 38;
constexpr int k1080i50 = 39;
constexpr int k1366x768p60 = 40;
constexpr int k1080i60 = 63;

struct Write {
    int bank;
    int reg;
    int width;
    std::uint32_t value;
    bool operator==(const Write&) const = default;
};

// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Write. Without it a failed sequence would be printed as raw bytes.
void PrintTo(const Write& w, std::ostream* os) {
    *os << std::hex << "{bank 0x" << w.bank << " reg 0x" << w.reg << " w" << w.width << " = 0x"
        << w.value << "}";
}

class DeinterlacerTest : public SimFixture {
  protected:
    void SetUp() override {
        open_chip();
        write_defaults();
        Load_Imode_TBL();
        forget_output();
        board->clear_requests();
    }

    std::vector<Write> take_writes() {
        std::vector<Write> writes;
        for (const sim::ChipRequest& r : board->requests())
            if (r.kind == Kind::write)
                writes.push_back({r.bank, r.reg, r.width, r.value});
        board->clear_requests();
        return writes;
    }

    static std::vector<Write> in_bank(const std::vector<Write>& writes, int bank) {
        std::vector<Write> selected;
        std::copy_if(writes.begin(), writes.end(), std::back_inserter(selected),
                     [bank](const Write& w) { return w.bank == bank; });
        return selected;
    }

    // Returns an index rather than an iterator, with -1 for a register that was not written, so
    // positions can be compared and absence tested.
    static std::ptrdiff_t first_write(const std::vector<Write>& writes, int bank, int reg) {
        auto it = std::find_if(writes.begin(), writes.end(),
                               [&](const Write& w) { return w.bank == bank && w.reg == reg; });
        return it == writes.end() ? -1 : it - writes.begin();
    }

    std::uint32_t ip(int channel, int reg, int width = 1) {
        return board->chip().stored(kIpBank[channel], reg, width);
    }

    // The channel's input as an identification of the row leaves it.
    void identify(int channel, int row) {
        const Imode_Record& r = g.imode[row];
        g.PM_SIGMODE[channel] = row;
        g.PI_ACT_HW[channel] = r.ACT_HW;
        g.PI_ACT_VW[channel] = r.ACT_VW;
        g.PI_SCAN_MODE[channel] = r.SCAN_MODE;
        // A progressive row switches the deinterlacer off here, so tests that want it on for such
        // a row set PM_IPEN again.
        g.PM_IPEN[channel] = r.SCAN_MODE != 0;
        g.PM_IP_DELAY[channel] = 1;
    }
};

struct LinePeriodCase {
    const char* name;
    int row;
    int scan_mode;
    std::uint32_t period;
};

// The period is the line length in counts of a 74.25 MHz clock, less 2. For 1080i60 that is 2200 -
// 2 = 2198; for 480i, 858 * 74.25 / 13.5 = 4719, giving 4717. At 59.94 Hz the pixel clock is
// divided by 1.001, so 2200 pixels last 2202 counts and 2200 is stored. The last three cases fall
// back to a plain 2200.
TEST_F(DeinterlacerTest, LinePeriodFromTheIdentifiedRow) {
    const LinePeriodCase cases[] = {
        {"1080i60: 74.25 MHz, 2200 pixels", k1080i60, 1, 2198},
        {"1080i50: 74.25 MHz, 2640 pixels", k1080i50, 1, 2638},
        {"1080i59.94: the divided clock", k1080i59, 1, 2200},
        {"480i: 13.5 MHz, 858 pixels", k480i, 1, 4717},
        {"progressive with noise reduction", k1366x768p60, 0, 2200},
        {"interlaced without an identified row", -1, 1, 2200},
        {"interlaced with a row past the table", kModeTableRows, 1, 2200},
    };
    for (const LinePeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int channel : {0, 1}) {
            g.PM_SIGMODE[channel] = c.row;
            g.PI_SCAN_MODE[channel] = c.scan_mode;
            g.PI_ACT_HW[channel] = 1920;
            // Without noise reduction the progressive case would leave set_ip early and never
            // write a period.
            g.PM_TNR[channel] = 2;
            set_ip(channel);
            EXPECT_EQ(ip(channel, 0x08, 2), c.period);
        }
    }
}

TEST_F(DeinterlacerTest, RowWithoutPixelClockGetsTheProgressivePeriod) {
    ModeRow row = row_1080i60();
    // A zero pixel clock gives no line length to convert. The fallback 2200 differs from the 2198
    // expected for 1080i60 above, so the two outcomes cannot be confused.
    row.pclk = 0;
    load_mode_table({row});
    g.PM_SIGMODE[0] = 0;
    g.PI_SCAN_MODE[0] = 1;
    set_ip(0);
    EXPECT_EQ(ip(0, 0x08, 2), 2200u);
}

TEST_F(DeinterlacerTest, ProgressiveWithoutNoiseReductionSkipsTheInterpolation) {
    identify(0, 11); // 1920x1080p60
    // identify has cleared the enable for this progressive row. Setting it again shows that the
    // short path comes from the scan type and not from the switch.
    g.PM_IPEN[0] = 1;
    set_ip(0);
    std::vector<Write> writes = take_writes();
    EXPECT_THAT(in_bank(writes, kIpBank[0]),
                ElementsAre(Write{0x09, 0x64, 1, 0}, Write{0x09, 0x2B, 1, 0x80}));
    EXPECT_EQ(in_bank(writes, kNrBank[0]).size(), 8u) << "the filters are switched off";
    EXPECT_EQ(writes.back(), (Write{0x00, 0x41, 1, 0x41}));
}

TEST_F(DeinterlacerTest, InterlacedBuildRunsTheBlocksInOrder) {
    identify(0, k1080i60);
    g.PM_DIAG[0] = 3;
    g.PM_COMB[0] = 1;
    set_ip(0);
    std::vector<Write> writes = take_writes();
    // Each entry is the position of the first write to a register. Strictly rising positions prove
    // the order, while later writes to the same register do not matter.
    std::ptrdiff_t steps[] = {
        first_write(writes, 0x09, 0x08),                                  // line period
        first_write(writes, 0x09, 0x0C),                                  // wide
        first_write(writes, 0x09, 0x0F),                                  // window
        first_write(writes, 0x09, 0x13), first_write(writes, 0x09, 0x15), // motion-vector filter
        first_write(writes, 0x09, 0x50),                                  // diagonal
        first_write(writes, 0x09, 0x2E),                                  // cadence
        first_write(writes, 0x09, 0x3B),                                  // comb
        first_write(writes, 0x0A, 0x45),                                  // noise reduction
        first_write(writes, 0x09, 0x25),                                  // interpolation table
        first_write(writes, 0x09, 0x2A),                                  // delay mode
        first_write(writes, 0x07, 0x09),                                  // input stage
        first_write(writes, 0x07, 0x10), first_write(writes, 0x09, 0x2B), // bypass
        first_write(writes, 0x0B, 0x36),                                  // field memory
        first_write(writes, 0x00, 0x41),
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // A missing block gives -1 and stops the test, before it could be taken for an order
        // problem.
        ASSERT_GE(steps[i], 0) << "step " << i;
        if (i > 0) {
            EXPECT_GT(steps[i], steps[i - 1]) << "step " << i;
        }
    }
    EXPECT_EQ(writes.back(), (Write{0x00, 0x41, 1, 0x41}));
}

TEST_F(DeinterlacerTest, WindowRegisters) {
    identify(1, k1080i60);
    // The width written is the smaller of the two: 640 against 1920 here, and 1920 once the output
    // window asks for 2000.
    g.PM_IWIN_HW[1] = 1920;
    g.PM_OWIN_HW[1] = 640;
    set_ip(1);
    EXPECT_EQ(ip(1, 0x0F, 2), 640u);
    EXPECT_EQ(ip(1, 0x13, 2), 1080u) << "540 lines per field, two fields";
    g.PM_OWIN_HW[1] = 2000;
    set_ip(1);
    EXPECT_EQ(ip(1, 0x0F, 2), 1920u);
}

struct DelayCase {
    int width;
    int scan_mode;
    int delay;
    std::uint32_t wide, delay_mode;
};

// From 1024 pixels on the wide register is 0x20, below that 0x10. In the delay mode, 0xC0 needs a
// narrow input with scan mode 1, and 0x02 is added for delays 0 and 2, so 720 pixels with delay 2
// gives 0xC0 + 0x02 = 0xC2.
TEST_F(DeinterlacerTest, WideAndDelayModes) {
    const DelayCase cases[] = {
        {1920, 1, 1, 0x20, 0x00}, {1920, 1, 0, 0x20, 0x02}, {1024, 1, 1, 0x20, 0x00},
        {1023, 1, 1, 0x10, 0xC0}, {720, 1, 2, 0x10, 0xC2},  {720, 2, 1, 0x10, 0x00},
        {720, 0, 1, 0x10, 0x00},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " pixels, scan " << c.scan_mode << ", delay " << c.delay);
        identify(0, k480i);
        g.PI_ACT_HW[0] = c.width;
        g.PI_SCAN_MODE[0] = c.scan_mode;
        g.PM_IP_DELAY[0] = c.delay;
        g.PM_TNR[0] = 1; // keeps a progressive input on the interpolating path
        set_ip(0);
        EXPECT_EQ(ip(0, 0x0C), c.wide);
        EXPECT_EQ(ip(0, 0x2A), c.delay_mode);
    }
}

// The 64 words as the chip holds them after a load: the data word register,
// the index register and the store strobe played back.
std::optional<std::array<std::uint32_t, 64>> loaded_table(const std::vector<Write>& writes,
                                                          int* data_writes) {
    std::array<std::uint32_t, 64> table{};
    // Counts the strobes per index, so that an entry stored twice fails like one never stored.
    std::array<int, 64> stores{};
    std::uint32_t data = 0, index = 0;
    *data_writes = 0;
    // Data and index keep their values between strobes, which lets one data word fill a run of
    // entries. Banks are not looked at, so the writes passed in must come from one channel's bank.
    for (const Write& w : writes) {
        if (w.reg == 0x25 && w.width == 4) {
            data = w.value;
            ++*data_writes;
        } else if (w.reg == 0x24) {
            index = w.value;
        } else if (w.reg == 0x29 && w.value == 0xFF) {
            if (index >= 64)
                return std::nullopt;
            table[index] = data;
            ++stores[index];
        }
    }
    if (std::any_of(stores.begin(), stores.end(), [](int n) { return n != 1; }))
        return std::nullopt;
    return table;
}

// Half A: entry 0 and then words rising by 1014785 over runs of 2, 2, 3, 4, 4,
// 4, 4 and 8 entries; half B: 0x42000 falling by 0x7C00, the last word from
// entry 8 on.
std::array<std::uint32_t, 32> half_a() {
    std::array<std::uint32_t, 32> half{};
    // Ends are exclusive. Entries 1 and 2 get 1285121, entries 3 and 4 get 2299906, and the eighth
    // run covers 24 to 31. Since the last end is 32, k stays within 7.
    const int run_ends[] = {3, 5, 8, 12, 16, 20, 24, 32};
    // Entry 0 is exactly one step below the first run: 0x42000 + 1014785 = 1285121.
    half[0] = 0x42000;
    int k = 0;
    for (int i = 1; i < 32; ++i) {
        if (i >= run_ends[k])
            ++k;
        half[static_cast<std::size_t>(i)] = 1285121u + static_cast<std::uint32_t>(k) * 1014785u;
    }
    return half;
}

std::array<std::uint32_t, 32> half_b() {
    // Nine different words: 0x42000, 0x3A400 and so on down to 0x42000 - 8 * 0x7C00 = 0x4000,
    // which fills entries 8 to 31.
    std::array<std::uint32_t, 32> half{};
    for (int i = 0; i < 32; ++i)
        half[static_cast<std::size_t>(i)] =
            0x42000u - static_cast<std::uint32_t>(std::min(i, 8)) * 0x7C00u;
    return half;
}

// Both loaders build the same halves; one puts half A at index 0, the other at index 32. Each half
// has nine distinct words, which makes the 18 data writes.
TEST_F(DeinterlacerTest, InterpolationTablesHoldTheTwoHalvesSwapped) {
    struct Case {
        const char* name;
        void (*load)(int);
        bool half_a_first;
    };
    const Case cases[] = {{"short delay", set_ip_lut_L7_EP23, true},
                          {"alternative", set_ip_lut_L7_1F_EP23, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int channel : {0, 1}) {
            c.load(channel);
            std::vector<Write> writes = take_writes();
            EXPECT_EQ(in_bank(writes, kIpBank[channel]).size(), writes.size());
            int data_writes = 0;
            auto table = loaded_table(writes, &data_writes);
            ASSERT_TRUE(table) << "every index stored exactly once";
            EXPECT_EQ(data_writes, 18) << "one data word per run";
            auto first = c.half_a_first ? half_a() : half_b();
            auto second = c.half_a_first ? half_b() : half_a();
            EXPECT_TRUE(std::equal(first.begin(), first.end(), table->begin()));
            EXPECT_TRUE(std::equal(second.begin(), second.end(), table->begin() + 32));
        }
    }
}

TEST_F(DeinterlacerTest, DelaySettingChoosesTheTable) {
    for (int delay : {1, 0, 2}) {
        identify(0, k1080i60);
        g.PM_IP_DELAY[0] = delay;
        set_ip(0);
        int data_writes = 0;
        auto table = loaded_table(in_bank(take_writes(), 0x09), &data_writes);
        ASSERT_TRUE(table);
        // Entry 0 is 0x42000 in both halves, so entry 1 is the first to tell them apart: 1285121
        // for delay 1, 0x3A400 for delays 0 and 2.
        EXPECT_EQ((*table)[1], delay == 1 ? half_a()[1] : half_b()[1]) << "delay " << delay;
    }
}

TEST_F(DeinterlacerTest, CadenceForTheListedSignalIds) {
    // Registers in the order they are written, then the three pulldown settings.
    const int order[] = {0x2E, 0x2F, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
                         0x3A, 0x44, 0x45, 0x46, 0x47, 0x48, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                         0x64, 0x65, 0x66, 0x68, 0x69, 0x6A, 0x6B, 0x2C, 0x2D, 0x30};
    // Columns name the registers they are compared with, except r35, which is read back at 0x37,
    // and r39, read back at 0x3A.
    struct Case {
        int id;
        std::uint32_t r31, r33, r35, r38, r39, r44, r3E, r64, r66, r6B, r2C;
    };
    const Case cases[] = {
        {36, 0x35, 0x00, 0xC4, 0xC4, 0xC2, 0x00, 0x00, 0x0D, 0x0080, 0x56, 0x3E},
        {71, 0x35, 0x00, 0xC4, 0xC4, 0xC2, 0x00, 0x00, 0x0D, 0x0080, 0x56, 0x3E},
        {37, 0x45, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x0D, 0x0080, 0x56, 0x0E},
        {72, 0x45, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x0D, 0x0080, 0x56, 0x0E},
        {38, 0x8E, 0x21, 0xC1, 0x00, 0xC1, 0x07, 0x00, 0x00, 0x0000, 0x00, 0x2D},
        {63, 0x8E, 0x21, 0xC1, 0x00, 0xC1, 0x07, 0x00, 0x00, 0x0000, 0x00, 0x2D},
        {39, 0x8E, 0x00, 0x00, 0x00, 0x00, 0x07, 0x01, 0x00, 0x0000, 0x00, 0x0D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Registers the table writes hold something else before.
        for (int reg : order)
            board->chip().write(kIpBank[1], reg, 1, 0xEE);
        g.PM_SIGMODE[1] = c.id;
        set_ipregs(1);
        // The 0xEE fill goes straight to the chip and leaves no request, so the log holds just the
        // writes of set_ipregs.
        std::vector<int> regs;
        for (const Write& w : take_writes()) {
            EXPECT_EQ(w.bank, kIpBank[1]);
            // Register 0x66 takes two bytes and so covers 0x67 too, which is why the order list
            // jumps to 0x68.
            EXPECT_EQ(w.width, w.reg == 0x66 ? 2 : 1);
            regs.push_back(w.reg);
        }
        EXPECT_THAT(regs, ElementsAreArray(order));
        EXPECT_EQ(ip(1, 0x31), c.r31);
        EXPECT_EQ(ip(1, 0x33), c.r33);
        EXPECT_EQ(ip(1, 0x37), c.r35);
        EXPECT_EQ(ip(1, 0x38), c.r38);
        EXPECT_EQ(ip(1, 0x3A), c.r39);
        EXPECT_EQ(ip(1, 0x44), c.r44);
        EXPECT_EQ(ip(1, 0x3E), c.r3E);
        EXPECT_EQ(ip(1, 0x42), 0x03u);
        EXPECT_EQ(ip(1, 0x64), c.r64);
        EXPECT_EQ(ip(1, 0x66, 2), c.r66);
        EXPECT_EQ(ip(1, 0x6B), c.r6B);
        EXPECT_EQ(ip(1, 0x2C), c.r2C) << "no pulldown detection";
        EXPECT_EQ(ip(1, 0x2D), 0x88u);
    }
}

// Each setting adds bits to the base values of its id. PM_23PD adds 0x80 and PM_22PD 0x40 to
// register 0x2C: id 36 turns 0x3E into 0xFE. PM_24SF adds 0x10 to the 0x88 of 0x2D. Register 0x30
// holds PM_22PDSQTH in its upper half and PM_23PDSQTH in its lower, so 2 and 5 give 0x25.
TEST_F(DeinterlacerTest, PulldownSettings) {
    struct Case {
        int id, pd32, pd22, sf24, th32, th22;
        std::uint32_t r2C, r2D, r30;
    };
    const Case cases[] = {
        {39, 1, 0, 0, 1, 1, 0x8D, 0x88, 0x11},
        {36, 1, 1, 1, 5, 2, 0xFE, 0x98, 0x25},
        {72, 0, 1, 0, 1, 4, 0x4E, 0x88, 0x41},
        {63, 0, 0, 1, 15, 15, 0x2D, 0x98, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g.PM_SIGMODE[0] = c.id;
        g.PM_23PD[0] = c.pd32;
        g.PM_22PD[0] = c.pd22;
        g.PM_24SF[0] = c.sf24;
        g.PM_23PDSQTH[0] = c.th32;
        g.PM_22PDSQTH[0] = c.th22;
        set_ipregs(0);
        EXPECT_EQ(ip(0, 0x2C), c.r2C);
        EXPECT_EQ(ip(0, 0x2D), c.r2D);
        EXPECT_EQ(ip(0, 0x30), c.r30);
    }
}

TEST_F(DeinterlacerTest, OtherSignalIdsLeaveTheCadenceAlone) {
    for (int id : {k1366x768p60, -1, 0, 2}) {
        board->chip().write(0x09, 0x2C, 1, 0x5A);
        board->chip().write(0x09, 0x2D, 1, 0x5B);
        board->chip().write(0x09, 0x30, 1, 0x5C);
        g.PM_SIGMODE[0] = id;
        // Even an enabled pulldown setting must not be written for an id that is not listed.
        g.PM_23PD[0] = 1;
        set_ipregs(0);
        EXPECT_TRUE(take_writes().empty()) << id;
        EXPECT_EQ(ip(0, 0x2C), 0x5Au);
        EXPECT_EQ(ip(0, 0x2D), 0x5Bu);
        EXPECT_EQ(ip(0, 0x30), 0x5Cu);
    }
}

TEST_F(DeinterlacerTest, MotionVectorFilterStrengths) {
    struct Case {
        int strength;
        std::vector<Write> writes;
    };
    // After the enable, values are written in pairs four registers apart, 0x1A with 0x1E up to
    // 0x1D with 0x21; d fills the first two pairs, b the third and c the fourth.
    auto filter = [](std::uint32_t enable, std::uint32_t d, std::uint32_t b, std::uint32_t c) {
        return std::vector<Write>{{0x09, 0x15, 1, enable}, {0x09, 0x1A, 1, d}, {0x09, 0x1E, 1, d},
                                  {0x09, 0x1B, 1, d},      {0x09, 0x1F, 1, d}, {0x09, 0x1C, 1, b},
                                  {0x09, 0x20, 1, b},      {0x09, 0x1D, 1, c}, {0x09, 0x21, 1, c}};
    };
    // Strengths 5 and -1 still enable the filter but leave the other eight registers as they were.
    const Case cases[] = {
        {0, filter(0, 0, 0, 0)},       {1, filter(0x1F, 4, 8, 8)},    {2, filter(0x1F, 8, 8, 16)},
        {3, filter(0x1F, 8, 16, 24)},  {4, filter(0x1F, 16, 24, 31)}, {5, {{0x09, 0x15, 1, 0x1F}}},
        {-1, {{0x09, 0x15, 1, 0x1F}}},
    };
    for (const Case& c : cases) {
        g.PM_MVFLT[0] = c.strength;
        set_mvflt(0);
        EXPECT_THAT(take_writes(), ElementsAreArray(c.writes)) << c.strength;
    }
}

TEST_F(DeinterlacerTest, DiagonalCorrectionLevels) {
    struct Case {
        int level;
        std::size_t writes;
        std::uint32_t r50, r51, r52, r53, r54, r56, r5F;
    };
    // Levels 1 to 3 write the 20 registers from 0x50 to 0x63; levels 0 and 4 stop after 16, at
    // 0x5F.
    const Case cases[] = {
        {1, 20, 0x09, 0xFF, 0x77, 0x00, 0x04, 3, 50},
        {2, 20, 0x0B, 0x7F, 0x77, 0x03, 0x09, 3, 50},
        {3, 20, 0x0B, 0x7C, 0x66, 0x03, 0x09, 3, 50},
        {0, 16, 0, 0, 0, 0, 0, 0, 0},
        {4, 16, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The marker in 0x60 to 0x63 tells the two lengths apart: it survives the 16-write form
        // and is zeroed by the 20-write form.
        board->chip().write(0x14, 0x60, 4, 0xA5A5A5A5);
        g.PM_DIAG[1] = c.level;
        set_diag(1);
        std::vector<Write> writes = take_writes();
        ASSERT_EQ(writes.size(), c.writes);
        for (std::size_t i = 0; i < writes.size(); ++i)
            EXPECT_EQ(writes[i].reg, 0x50 + static_cast<int>(i));
        EXPECT_EQ(ip(1, 0x50), c.r50);
        EXPECT_EQ(ip(1, 0x51), c.r51);
        EXPECT_EQ(ip(1, 0x52), c.r52);
        EXPECT_EQ(ip(1, 0x53), c.r53);
        EXPECT_EQ(ip(1, 0x54), c.r54);
        EXPECT_EQ(ip(1, 0x56), c.r56);
        EXPECT_EQ(ip(1, 0x5F), c.r5F);
        EXPECT_EQ(ip(1, 0x60, 4), c.writes == 20 ? 0u : 0xA5A5A5A5u);
    }
}

TEST_F(DeinterlacerTest, CombReductionLevels) {
    struct Case {
        int level;
        std::vector<Write> writes;
    };
    // Levels 0 and 4 write the switch alone and leave 0x3C and 0x3D untouched. Levels 1 and 2
    // differ just in 0x3C.
    const Case cases[] = {
        {1, {{0x09, 0x3B, 1, 1}, {0x09, 0x3C, 1, 0x10}, {0x09, 0x3D, 1, 0x80}}},
        {2, {{0x09, 0x3B, 1, 1}, {0x09, 0x3C, 1, 0x14}, {0x09, 0x3D, 1, 0x80}}},
        {3, {{0x09, 0x3B, 1, 1}, {0x09, 0x3C, 1, 0x70}, {0x09, 0x3D, 1, 0xA0}}},
        {0, {{0x09, 0x3B, 1, 0}}},
        {4, {{0x09, 0x3B, 1, 0}}},
    };
    for (const Case& c : cases) {
        g.PM_COMB[0] = c.level;
        set_comb(0);
        EXPECT_THAT(take_writes(), ElementsAreArray(c.writes)) << c.level;
    }
}

TEST_F(DeinterlacerTest, InputStageFollowsScanTypeAndSyncInversion) {
    struct Case {
        int sync_pol, scan_mode;
        std::uint32_t sync_control;
    };
    // The low bits are 1 for progressive and 2 for interlaced; an inverted sync adds 0x18, so 0x02
    // becomes 0x1A.
    const Case cases[] = {{0, 0, 0x01}, {0, 1, 0x02}, {1, 0, 0x19}, {1, 1, 0x1A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pol " << c.sync_pol << " scan " << c.scan_mode);
        identify(1, c.scan_mode ? k1080i60 : 11);
        g.PI_SYNC_POL[1] = c.sync_pol;
        set_ip(1);
        EXPECT_EQ(board->chip().stored(kInputBank[1], 0x09), c.sync_control);
    }
}

TEST_F(DeinterlacerTest, HostPolarityAndGenlockFollowTheInputStage) {
    identify(0, k1080i60);
    g.PM_NO_SIGNAL_BLACK[0] = 0;
    // With PI_SYNC_POL alone the result would be 0x1A; PI_SYNC_HV_POL takes the 0x18 away again.
    g.PI_SYNC_HV_POL[0] = 1;
    g.PI_SYNC_POL[0] = 1;
    g.PM_GENLOCK_ON_OFF = 1;
    g.GENLOCK_Type = 1;
    // The start value has low bits 3. The genlock copy must replace these with 2 and keep 0x18,
    // giving 0x1A.
    board->chip().write(kInputBank[1], 0x09, 1, 0x1B);
    set_ip(0);
    EXPECT_EQ(board->chip().stored(kInputBank[0], 0x09), 0x02u) << "host polarity clears 0x18";
    EXPECT_EQ(board->chip().stored(kInputBank[1], 0x09), 0x1Au) << "channel 1 copy: scan 2";
}

struct FieldControlCase {
    const char* name;
    int channel;
    int scan_mode;
    int display_mode;
    int output1_scan, output2_scan;
    std::uint32_t value;
};

// Interlaced input sets 0x80, and 0x0C is added when the scan mode is 1 and the output fed is
// interlaced as well. Channel 1 feeds output 2 in display mode 5 and output 1 in mode 1; channel 0
// looks at output 1 in both modes tested, 0 and 5.
TEST_F(DeinterlacerTest, FieldControlFollowsTheOutputTheChannelFeeds) {
    const FieldControlCase cases[] = {
        {"progressive input", 0, 0, 0, 1, 1, 0x00},
        {"interlaced to progressive", 0, 1, 0, 0, 1, 0x80},
        {"interlaced to interlaced", 0, 1, 0, 1, 0, 0x8C},
        {"scan mode 2 is not 1", 0, 2, 0, 1, 1, 0x80},
        {"channel 1 on output 2, interlaced", 1, 1, 5, 0, 1, 0x8C},
        {"channel 1 on output 2, progressive", 1, 1, 5, 1, 0, 0x80},
        {"channel 1 on output 1", 1, 1, 1, 1, 0, 0x8C},
        {"channel 0 in dual output uses output 1", 0, 1, 5, 0, 1, 0x80},
    };
    for (const FieldControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        identify(c.channel, k1080i60);
        g.PI_SCAN_MODE[c.channel] = c.scan_mode;
        g.PM_DISPLAY_MODE = c.display_mode;
        g.PS_PANEL_SCANMODE = c.output1_scan;
        g.P2_PANEL_SCANMODE = c.output2_scan;
        set_ip(c.channel);
        EXPECT_EQ(board->chip().stored(kInputBank[c.channel], 0x10), c.value);
    }
}

TEST_F(DeinterlacerTest, BypassWhenOffOrProgressiveWithNoiseReduction) {
    struct Case {
        int scan_mode, tnr, ipen;
        std::uint32_t value;
    };
    // Bit 0 is the bypass. It is set when PM_IPEN is 0, or when a progressive input has noise
    // reduction on; progressive without it takes the short path and leaves 0x80.
    const Case cases[] = {{0, 0, 1, 0x80}, {0, 2, 1, 0x81}, {1, 2, 1, 0x80},
                          {1, 0, 1, 0x80}, {1, 0, 0, 0x81}, {0, 0, 0, 0x81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scan " << c.scan_mode << " tnr " << c.tnr << " ipen " << c.ipen);
        identify(0, k1080i60);
        g.PI_SCAN_MODE[0] = c.scan_mode;
        g.PM_TNR[0] = c.tnr;
        g.PM_IPEN[0] = c.ipen;
        set_ip(0);
        EXPECT_EQ(ip(0, 0x2B), c.value);
    }
}

TEST_F(DeinterlacerTest, FieldMemoryLayoutByScanType) {
    identify(0, k1080i60);
    identify(1, 11);
    set_ip(0);
    set_ip(1);
    const int regs[] = {0x36, 0x3A, 0x3E, 0x42};
    // Interlaced input keeps two registers per buffer, the first of them 10 * 512 = 0x1400 higher.
    // Progressive input gives both register pairs the same two addresses. Channel 1's buffers lie
    // 0x8000000 above channel 0's.
    const std::uint32_t interlaced[] = {0x4400000 + 10 * 512, 0x4400000, 0x4A00000 + 10 * 512,
                                        0x4A00000};
    const std::uint32_t progressive[] = {0xC400000, 0xCA00000, 0xC400000, 0xCA00000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(board->chip().stored(kMemoryBank[0], regs[i], 4), interlaced[i]);
        EXPECT_EQ(board->chip().stored(kMemoryBank[1], regs[i], 4), progressive[i]);
    }
}

TEST_F(DeinterlacerTest, ChannelOneUsesItsOwnBanksOnly) {
    identify(1, k1080i60);
    g.PM_TNR[1] = 2;
    set_ip(1);
    for (const Write& w : take_writes()) {
        bool own = w.bank == kIpBank[1] || w.bank == kNrBank[1] || w.bank == kInputBank[1] ||
                   w.bank == kMemoryBank[1] || (w.bank == 0x00 && w.reg == 0x41);
        EXPECT_TRUE(own) << std::hex << "bank 0x" << w.bank << " reg 0x" << w.reg;
    }
    EXPECT_EQ(ip(1, 0x08, 2), 2198u);
    EXPECT_EQ(ip(0, 0x08, 2), 0u);
}

TEST_F(DeinterlacerTest, AnotherChannelNumberProgramsChannelZero) {
    identify(0, k1080i60);
    // Channel 1 gets a signal id that would give the fallback period of 2200, so 2198 proves that
    // channel 0's values were used.
    g.PM_SIGMODE[1] = 9999;
    g.PI_SCAN_MODE[1] = 1;
    set_ip(2);
    EXPECT_EQ(ip(0, 0x08, 2), 2198u);
    EXPECT_EQ(ip(0, 0x13, 2), 1080u);
}

} // namespace
} // namespace c812::test
