// Horizontal and vertical peaking and softening filters of a channel, and the
// extra sharpening that a downscaled picture gets to keep its detail.
#pragma once

namespace c812 {

// Programs both filter directions from PM_HSHARP / PM_VSHARP plus the
// channel's compensation; the stored levels are left as the host set them.
void set_sharpness(int ch);
// Derives the channel's compensation level from the window's scaling ratios.
void Sharpness_H_Compensate_Fun(int channel, int in_width, int in_height, int out_width,
                                int out_height);

} // namespace c812
