// Genlock: locks the outputs to an external reference, by the chip's own
// timing logic on boards with the multi-sync circuit, by the external genlock
// line on the others.
#pragma once

namespace c812 {

// Reads the board strap into GENLOCK_Type and sets the genlock line up.
void genlock_GPIO_Init();
// Switches genlock on (non-zero) or off (0) for the board's variant.
void set_Genlock(int on);

} // namespace c812
