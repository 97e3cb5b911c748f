// The live histogram of a channel: eight bars on an OSD plane, fed by the
// chip's histogram counters and redrawn on every main-loop pass while on.
#pragma once

namespace c812 {

// Scale code of the histogram counters for a display window of hw x vw pixels.
int histogram_scale_code(int hw, int vw);

// Draws the histogram of channel ch once and shows its plane.
void osd_func249(int ch);
// Redraws the bars of channel ch.
void osd_func249d(int ch);
void reset_pm_HIST_Buf();

// Histogram on (on != 0) or off for the channel the host selected.
void Set_Histogram(int on);

// After a layout change out of dual output, where each channel drew on its
// own plane: with both histograms on, only the selected channel's stays on.
void histogram_left_dual_output();

} // namespace c812
