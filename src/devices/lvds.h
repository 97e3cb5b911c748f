// The LVDS transmitters of both outputs: the output enable on chip pin 30 and
// the data-mapping mode lines on the host processor's GPIO.
#pragma once

namespace c812 {

// Enables the LVDS outputs, makes the mode lines outputs and sets mode 2 on
// both outputs.
void LVDS_IO_Init();
// ch 0: output 1, ch 1: output 2; mode 0..3, a higher one drives only the
// fixed lines.
void Set_LVDS_Mode(int ch, int mode);
// Kept for the callers that pass it their clock set-up result.
int iEBsetLVDS(int value);

} // namespace c812
