#include "devices/lvds.h"

#include "devices/gpio.h"
#include "platform/driver_abi.h"

#include <initializer_list>

namespace c812 {
namespace {

// Chip pin that enables the LVDS outputs.
constexpr PinMask kEnable = pin_mask(30);

// Host GPIO lines of one output: two mode lines, and two lines driven low
// and high whenever the mode is set.
struct ModeLines {
    int a, b, fixed_low, fixed_high;
};

constexpr ModeLines kLines[2] = {{47, 48, 49, 50}, {43, 44, 45, 46}};

} // namespace

void LVDS_IO_Init() {
    C812A_GPIO_Set_Type(kGpioOutput, kEnable);
    C812A_GPIO_SetBits(kEnable);
    for (const ModeLines& lines : kLines)
        for (int line : {lines.a, lines.b, lines.fixed_low, lines.fixed_high})
            C81X_CPU_GPIO_Option(line, kGpioModeOutput, 1);
    Set_LVDS_Mode(0, 2);
    Set_LVDS_Mode(1, 2);
}

void Set_LVDS_Mode(int ch, int mode) {
    if (ch != 0 && ch != 1)
        return;
    const ModeLines& lines = kLines[ch];
    C81X_CPU_GPIO_Write(lines.fixed_low, 0);
    C81X_CPU_GPIO_Write(lines.fixed_high, 1);
    if (mode < 0 || mode > 3)
        return;
    // The transmitter reads its mode lines inverted.
    C81X_CPU_GPIO_Write(lines.a, (mode & 1) == 0 ? 1 : 0);
    C81X_CPU_GPIO_Write(lines.b, (mode & 2) == 0 ? 1 : 0);
}

int iEBsetLVDS(int value) {
    return value;
}

} // namespace c812
