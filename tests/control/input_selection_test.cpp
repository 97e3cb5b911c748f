// Input selection and the forced identification of the inputs.
#include "app/main_loop.h"
#include "control/input_selection.h"
#include "core/globals.h"
#include "support/sim_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace c812 {
namespace {

using InputSelectionTest = test::StartedFixture;

// Index 1 selects the sub input, which is only remembered. The zero build count separates it from
// the main input below.
TEST_F(InputSelectionTest, AFurtherInputIsStoredAndNothingIsRebuilt) {
    Set_Input_Select(1, 2);
    EXPECT_EQ(g.PM_SEL_INPUT_SUB, 2);
    EXPECT_EQ(builds(), 0);
}

TEST_F(InputSelectionTest, APortSwitchReidentifiesAndRebuilds) {
    g.PM_CHANNEL = 0;
    // Start-up identified 1920x1080p60 here, so a wrong id is put in to prove that the switch
    // identifies the signal anew.
    g.PM_SIGMODE[0] = 99;
    Set_Input_Select(0, 1);
    EXPECT_EQ(g.PM_SEL_INPUT_MAIN, 1);
    EXPECT_EQ(builds(), 1);
    // Port 1 carries 1280x720p60.
    EXPECT_STREQ(g.imode[g.PM_SIGMODE[0]].NAME, "1280x720p60");
}

TEST_F(InputSelectionTest, CheckWithoutIdentificationOnlyRefreshesTheResults) {
    // Both start at a nonzero value, so the zeros below must have been written by the call.
    g.input_CH1_Status = g.input_CH2_Status = 7;
    Set_Check_Input_Source(0);
    EXPECT_EQ(g.input_CH1_Status, 0);
    EXPECT_EQ(g.input_CH2_Status, 0);
    EXPECT_EQ(builds(), 0);
}

TEST_F(InputSelectionTest, DisplayMode0IdentifiesChannel1WithoutBuilding) {
    g.PM_DISPLAY_MODE = 0;
    g.PM_CHANNEL = 1;
    // The invalid id and the cleared lock make both results visible: the call has to fill them in,
    // although it builds nothing.
    g.PM_SIGMODE[1] = -1;
    g.Lock_Check_Input_2 = 0;
    Set_Check_Input_Source(1);
    EXPECT_STREQ(g.imode[g.PM_SIGMODE[1]].NAME, "1280x720p60");
    EXPECT_EQ(g.Lock_Check_Input_2, 1);
    EXPECT_EQ(builds(), 0);
}

// The fixture's start-up is the whole operation here; the test just reads the state it leaves.
TEST_F(InputSelectionTest, StartUpLocksBothChannelsAfterBuildingThem) {
    EXPECT_EQ(g.Lock_Check_Input_1, 1);
    EXPECT_EQ(g.Lock_Check_Input_2, 1);
    EXPECT_STREQ(g.imode[g.PM_SIGMODE[0]].NAME, "1920x1080p60");
}

} // namespace
} // namespace c812
