/*
 * Stores a memory-colour amount for the channel given, then updates the matching window of the
 * chroma table and rebuilds the picture. The update and the rebuild are issued for g.PM_CHANNEL,
 * so that channel has to be selected beforehand for a new amount to be applied by the same call.
 */
#include "control/color_correction.h"

#include "color/clrm_table.h"
#include "core/globals.h"
#include "pipeline/picture_builder.h"

namespace c812 {
namespace {

void update_window(int type) {
    clrm_window_update(g.PM_CHANNEL, type);
    build_picture(g.PM_CHANNEL);
}

} // namespace

void Set_Color_Correction(int channel, int type, int value) {
    int c = channel_index(channel);
    switch (type) {
    case 0:
        g.PM_CLRM1[c] = value;
        Set_Color_Correction_Blue();
        break;
    case 1:
        g.PM_CLRM2[c] = value;
        Set_Color_Correction_GREEN();
        break;
    case 2:
        g.PM_CLRM3[c] = value;
        Set_Color_Correction_SKIN_COLOR();
        break;
    default:
        break;
    }
}

void Set_Color_Correction_Blue() {
    update_window(kClrmBlueWindow);
}

void Set_Color_Correction_GREEN() {
    update_window(kClrmGreenWindow);
}

void Set_Color_Correction_SKIN_COLOR() {
    update_window(kClrmSkinWindow);
}

} // namespace c812
