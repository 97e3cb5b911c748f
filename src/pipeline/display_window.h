// Scaler programming of a channel from its input and output windows: capture
// of the input, scaling ratios and which scaler does the work, anti-alias
// filters, and where on the output the picture is shown.
#pragma once

namespace c812 {

// Normal operation: the channel's own banks. The display start and size move
// to their new values one unit per write.
void set_display_window(int channel, int ihst, int ihw, int ivst, int ivw, int ohst, int ohw,
                        int ovst, int ovw);
// Dual input on one output: both channel banks process the one picture of
// full width dual_width, each half of it, in shared frame buffers.
void set_display_window_Dual_In(int channel, int ihst, int ihw, int ivst, int ivw, int ohst,
                                int ohw, int ovst, int ovw, int dual_width);
// Dual input split over both outputs: bank k shows the part of the window
// that falls on output k. ohw and ihw are widths per output.
void set_display_window_Dual_In_Dual_Out(int channel, int ihst, int ihw, int ivst, int ivw,
                                         int ohst, int ohw, int ovst, int ovw, int dual_width);

} // namespace c812
