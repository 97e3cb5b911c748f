// Colour front end and output matrix of one channel: no-signal background,
// input colour format, brightness, contrast and component gains, the
// YCbCr-to-RGB matrix with hue rotation and colour-temperature preset, the
// gamma curve selection and the colour inversion.
#pragma once

namespace c812 {

// Programs the whole colour path of the channel from the parameter store.
void set_color(int ch);
// standard: 0 BT.601, 1 BT.709; variant selects a further row block (4 keys
// each) and is always 0 today; hue in degrees.
void set_color_matrix(int ch, int standard, int variant, int preset, int hue);
void set_ColorInvert(int ch);

} // namespace c812
