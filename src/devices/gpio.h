// General-purpose lines of the board: the video processor's own GPIO pins,
// reached as chip registers of bank 0x17, and the host processor's lines,
// reached through the GPIO kernel driver's device node.
#pragma once

#include "core/module_state.h"

#include <cstdint>

namespace c812 {

// A set of chip GPIO pins: bit n stands for pin n (0 to 55).
using PinMask = std::uint64_t;

constexpr PinMask pin_mask(int pin) {
    return PinMask{1} << pin;
}

// Pin types of C812A_GPIO_Set_Type.
enum : int { kGpioInput = 0, kGpioOutput = 1, kGpioSpecialFunction = 2 };

// Chip GPIO. Each returns the result of its last register write (0 when it
// wrote none); callers ignore it.
int C812A_GPIO_Set_Type(int type, PinMask mask);
// Only the lowest byte group that holds a bit of the mask is changed.
int C812A_GPIO_SetBits(PinMask mask);
int C812A_GPIO_ResetBits(PinMask mask);
// 1 if any of the mask's pins in its lowest byte group reads high, else 0.
int C812A_GPIO_ReadInputDataBit(PinMask mask);
// Enables the pull-down of every pin of the mask.
int C812A_GPIO_Set_Pulldown(PinMask mask);

// Host processor GPIO: 1 on success, 0 on failure. A failed request closes
// the driver for good; later calls then return 0 at once.
int C81X_CPU_GPIO_Init();
int C81X_CPU_GPIO_Option(int line, int mode, int option);
// Makes the line an output, then drives it.
int C81X_CPU_GPIO_Write(int line, int value);

} // namespace c812
