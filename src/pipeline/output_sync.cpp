#include "pipeline/output_sync.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"

namespace c812 {
namespace {

constexpr int kFollowOutput1 = 0x1000;
constexpr int kIndependentOutputs = 0x08;

} // namespace

void Set_CHA_CHB_Sync() {
    if (g.PM_DISPLAY_MODE != kDualOutputMode || g.PM_GENLOCK_ON_OFF != 0)
        return;
    bool same = g.PS_PANEL_ACT_HW == g.P2_PANEL_ACT_HW && g.PS_PANEL_ACT_VW == g.P2_PANEL_ACT_VW &&
                g.V_Rate_Buffer[0] == g.V_Rate_Buffer[1];
    if (same) {
        modify_C812(kOutputControl, 1, ~0, kFollowOutput1);
        modify_C812(kClockRouting, 0, ~kIndependentOutputs & 0xFF, 0);
    } else {
        modify_C812(kOutputControl, 1, ~kFollowOutput1 & 0xFFFF, 0);
        modify_C812(kClockRouting, 0, ~0, kIndependentOutputs);
    }
}

void Set_CHA_CHB_Sync_II() {
    Set_CHA_CHB_Sync();
}

} // namespace c812
