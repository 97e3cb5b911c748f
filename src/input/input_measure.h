// Measurement of a changed input: sync polarity, raw totals, active area and
// the input parameters loaded from the identified mode.
#pragma once

namespace c812 {

int get_input(int channel);

// First active pixel and line as the chip's active-area measurement reports
// them (the caller adds its offsets).
struct ActiveStart {
    int pixel, line;
};
// Starts the active-area measurement of the channel, waits (bounded) for it
// and reads its results.
ActiveStart measure_active_start(int channel);
int get_HVtotal(int channel);
int reset_input(int channel, int act_hw, int act_vw, int scan_mode, int color_spec, int vtotal,
                int htotal, int iformat, int sf24, int asp);
void Reset_Input_Pol(int channel);
// With genlock on the multi-sync circuit, channel 1's input sync follows the
// scan mode of the channel's last identification.
void adjust_genlock_sync(int channel);

} // namespace c812
