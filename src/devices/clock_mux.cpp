#include "devices/clock_mux.h"

#include "devices/gpio.h"

namespace c812 {
namespace {

// High: internal synthesizer clock; low: genlock clock.
constexpr PinMask kSelect = pin_mask(31);
// The multiplexer's second control line, always held low.
constexpr PinMask kControl = pin_mask(32);

} // namespace

void ADG794_IO_Init() {
    C812A_GPIO_Set_Type(kGpioOutput, kControl);
    C812A_GPIO_Set_Type(kGpioOutput, kSelect);
    C812A_GPIO_ResetBits(kControl);
    C812A_GPIO_ResetBits(kControl);
    C812A_GPIO_SetBits(kSelect);
}

void ADG794_Select_Genlock_POCLK() {
    C812A_GPIO_ResetBits(kControl);
    C812A_GPIO_ResetBits(kSelect);
}

void ADG794_Select_Internal_POCLK() {
    C812A_GPIO_ResetBits(kControl);
    C812A_GPIO_SetBits(kSelect);
}

} // namespace c812
