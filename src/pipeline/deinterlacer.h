// The deinterlacer of a channel: line period, window, cadence detection,
// interpolation tables, motion-vector filter, diagonal and comb correction,
// and the input stage and field memory that go with the scan type.
#pragma once

namespace c812 {

// Programs the deinterlacer and the noise-reduction block of the channel
// from its settings and its identified input.
void set_ip(int channel);

// Cadence and interpolation settings of the interlaced formats that have
// them; nothing for any other signal ID.
void set_ipregs(int channel);
void set_mvflt(int channel);
void set_diag(int channel);
void set_comb(int channel);

// Interpolation table for the short delay, and the alternative one.
void set_ip_lut_L7_EP23(int channel);
void set_ip_lut_L7_1F_EP23(int channel);

} // namespace c812
