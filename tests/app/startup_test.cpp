#include "app/startup.h"

#include "app/main_loop.h"
#include "support/scratch_dir.h"
#include "support/sim_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

namespace c812::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// ECHO is the one start-up clears; the other two are there to show that it leaves the remaining
// modes alone.
constexpr tcflag_t kLineModes = ECHO | ICANON | ISIG;

class StartUpTest : public SimFixture {
  protected:
    // The two rows are why the expected text says imode_p = 2. The file outlasts a later reset, so
    // tests that reset don't write it again.
    void SetUp() override { write_mode_table(mode_table({row_1080p60(), row_720p60()})); }

    void on_terminal() {
        console.is_terminal = true;
        console.attributes.c_lflag = kLineModes;
    }

    // Keeps bank selections, reads and writes in their order and drops the rest, such as the shell
    // lines that begin with X.
    static std::vector<std::string> chip_lines(const std::vector<std::string>& trace) {
        std::vector<std::string> lines;
        std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                     [](const std::string& l) {
                         return l.starts_with("S ") || l.starts_with("R ") || l.starts_with("W ");
                     });
        return lines;
    }
};

constexpr const char* kBanner = "System initial...\r\n"
                                "Version : V 1.95\r\n";
constexpr const char* kSteps = "set_evb: start\n"
                               "Set System Param\r\n"
                               "Set P2 Param\r\n"
                               "Load_Imode_TBL imode_p = 2\r\n";

TEST_F(StartUpTest, PrintsItsLinesInOrder) {
    on_terminal();
    start_up();
    EXPECT_THAT(console.out, StartsWith(std::string(kBanner) + "Pending for 5 secone!\n" + kSteps));
}

// The pending line is missing here, as it is printed only on a terminal, and the mode flags keep
// the 0 they had before.
TEST_F(StartUpTest, OnAPipeTheConsoleIsLeftAlone) {
    start_up();
    EXPECT_THAT(console.out, StartsWith(std::string(kBanner) + kSteps));
    EXPECT_EQ(console.attributes.c_lflag, 0u);
}

TEST_F(StartUpTest, EchoIsClearedAtStartAndSetAgainAfterTheLoop) {
    on_terminal();
    start_up();
    EXPECT_EQ(console.attributes.c_lflag, ICANON | ISIG);

    // The second part needs a fresh start because main_program goes through start-up itself. The
    // terminal is set up again with ECHO on, so the final check shows that it was restored after
    // being cleared.
    reset();
    on_terminal();
    console.send("quit\n");
    EXPECT_EQ(main_program(), 1);
    EXPECT_EQ(console.attributes.c_lflag, kLineModes);
}

TEST_F(StartUpTest, LoadsTheGpioModuleAndClearsLeftOverUploadsThroughTheShell) {
    // Only one of the four files to be removed exists, yet all four rm commands are expected: they
    // are issued without looking first. The simulated shell really deletes the file, which the
    // last check confirms.
    std::ofstream(work_dir / "C812A_1") << "half an upload";
    start_up();
    EXPECT_THAT(shell->commands(),
                ElementsAre("mknod " + home_dir.string() + "/C81X_GPIO_Driver c 219 0",
                            "chmod 644 C81X_GPIO_Driver.ko", "insmod ./C81X_GPIO_Driver.ko",
                            "rm C812A_1", "rm ORVANTA_SigModeTBL_1.csv", "rm C81X_GPIO_Driver_1.ko",
                            "rm netrun_1.sh"));
    EXPECT_TRUE(shell->gpio_node_created());
    EXPECT_TRUE(shell->gpio_module_loaded());
    EXPECT_FALSE(std::filesystem::exists(work_dir / "C812A_1"));
}

// Links left where the uploads' temporary files go are removed, and what
// they point to is left alone, as rm does on the board.
TEST_F(StartUpTest, RemovesLinksLeftAtTheTemporaryNamesNotWhatTheyPointTo) {
    const std::filesystem::path elsewhere = make_scratch_dir("c812-elsewhere");
    const std::filesystem::path outside = elsewhere / "target";
    std::ofstream(outside) << "keep";
    const char* names[] = {"C812A_1", "ORVANTA_SigModeTBL_1.csv", "C81X_GPIO_Driver_1.ko",
                           "netrun_1.sh"};
    for (const char* name : names)
        std::filesystem::create_symlink(outside, work_dir / name);
    start_up();
    for (const char* name : names)
        EXPECT_FALSE(std::filesystem::is_symlink(work_dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(outside));
    std::filesystem::remove_all(elsewhere);
}

TEST_F(StartUpTest, TheBankSelectionComesBeforeAnyOtherChipRequest) {
    start_up();
    auto trace = take_trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_THAT(trace[0], StartsWith("X mknod")); // the module is loaded before the chip is opened
    auto chip = chip_lines(trace);
    ASSERT_GE(chip.size(), 4u);
    // Bank 0 is selected, then register 07 goes to 1 and back to 0, which is the reset pulse.
    EXPECT_THAT(std::vector(chip.begin(), chip.begin() + 3),
                ElementsAre("S 00", "W 00 07 1 00000001", "W 00 07 1 00000000"));
    EXPECT_EQ(chip.back(), "W 17 74 4 00000000");
}

TEST_F(StartUpTest, WritesBothChromaTablesWholeAfterTheColourSetUp) {
    start_up();
    auto chip = chip_lines(take_trace());
    // A write of 2 to register 4B opens a whole-table update, so the first one in bank 05 marks
    // where channel 0's table begins. Everything from there on is checked against that position.
    auto first = std::find(chip.begin(), chip.end(), "W 05 4B 1 00000002");
    ASSERT_NE(first, chip.end());
    // Channel 0's table, then channel 1's, then only the last step of start-up.
    EXPECT_EQ(*(first - 1), "S 05");
    ASSERT_THAT(std::vector(chip.end() - 3, chip.end()),
                ElementsAre("W 10 4B 1 00000007", "S 17", "W 17 74 4 00000000"));
    // The range leaves out the last two lines, which belong to the final step. Together with the
    // single selection of bank 10 this proves that the two tables are not interleaved.
    EXPECT_TRUE(std::all_of(first, chip.end() - 2, [](const std::string& l) {
        return l == "S 10" || l.starts_with("W 05 4") || l.starts_with("W 10 4");
    }));
    EXPECT_EQ(std::count(first, chip.end(), "S 10"), 1);
    for (int c = 0; c < 2; ++c) {
        const auto& table = board->chip().chroma_table(c);
        EXPECT_EQ(table[0], 0u) << c;
        // With no correction an entry is column times 16 in the low ten bits and row times 16
        // above them. Row 18, column 30 gives 480 and 288, packed as 481E0 hex; the last entry
        // gives 63 times 16, or 1008, for both.
        EXPECT_EQ(table[18 * 64 + 30], 0x000481E0u) << c;
        EXPECT_EQ(table[63 * 64 + 63], (1008u << 10) | 1008u) << c;
        EXPECT_EQ(g.PM_CNT_CLRM[c], 0) << c;
    }
}

TEST_F(StartUpTest, TheResetPulseIsFollowedByItsPause) {
    start_up();
    // A lower bound is enough: other waits may add to the time, but the pause must not be shorter
    // than half a second.
    EXPECT_GE(clock.now_us(), 500000);
}

TEST_F(StartUpTest, MainAcknowledgesOnceReadyAndQuitEndsTheLoop) {
    console.send("quit\n");
    console.send(":TOVC020000006923000000\n"); // never read: the loop has ended
    EXPECT_EQ(main_program(), 1);
    EXPECT_THAT(console.out, StartsWith("Video Processor Start...!\r\n" + std::string(kBanner)));
    // Nothing follows the quit line, so the second command got no answer.
    EXPECT_THAT(console.out, EndsWith(":FRVC06\nquit\n"));
}

TEST_F(StartUpTest, RunsToTheEndWithoutTheChip) {
    sim::BoardConfig config = sim::default_board_config();
    // The board is rebuilt with the changed setting before the program runs. The trace then has no
    // chip line at all, while the mode table still loads and the acknowledgement still comes.
    config.chip.present = false;
    reset(config);
    console.send("quit\n");
    EXPECT_EQ(main_program(), 1);
    EXPECT_THAT(chip_lines(take_trace()), IsEmpty());
    EXPECT_THAT(console.out, ::testing::HasSubstr("Load_Imode_TBL imode_p = 2\r\n"));
    EXPECT_THAT(console.out, EndsWith(":FRVC06\nquit\n"));
}

TEST_F(StartUpTest, RunsToTheEndWithoutTheModeTable) {
    std::filesystem::remove(work_dir / "ORVANTA_SigModeTBL.csv");
    start_up();
    EXPECT_THAT(console.out, ::testing::HasSubstr("set_evb: start\nSet System Param\r\n"
                                                  "Set P2 Param\r\n"
                                                  "Error(load_imode_tbl): file could not open.\n"));
    // A failed load leaves zero rows and doesn't stop start-up, which still reaches its last chip
    // write.
    EXPECT_EQ(g.imode_p, 0);
    EXPECT_EQ(chip_lines(take_trace()).back(), "W 17 74 4 00000000");
}

} // namespace
} // namespace c812::test
