// The noise-reduction block of a channel: block-artefact, temporal,
// horizontal and vertical spatial, and mosquito filters, each at a user level
// 1 to 3; any other level is off.
#pragma once

namespace c812 {

// Any of the five noise-reduction levels of the channel set: the picture then
// passes through the deinterlacer's memory path.
bool noise_reduction_on(int channel);

// Programs all four filters from the channel's levels and input format.
void set_nr(int channel);

// Block filter: the table of the input format, recognised by its active
// height, or the filter off.
void set_nr_block(int channel);
// Block filter tables; each writes nothing unless the block level is 1 to 3.
void set_nr_b_480i(int channel);
void set_nr_b_480p(int channel);
void set_nr_b_720p(int channel);
void set_nr_b_1080i(int channel);
void set_nr_b_1080p(int channel);

void set_nr_tpx(int channel);
void set_nr_hvpx(int channel);
void set_nr_mosq(int channel);

} // namespace c812
