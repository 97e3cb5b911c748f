// The pixel-clock multiplexer: chooses the output pixel clock between the
// internal synthesizer and the genlock clock.
#pragma once

namespace c812 {

// Makes both select lines outputs and selects the internal clock.
void ADG794_IO_Init();
void ADG794_Select_Genlock_POCLK();
void ADG794_Select_Internal_POCLK();

} // namespace c812
