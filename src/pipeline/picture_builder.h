// The one entry point that brings a channel's processing pipeline into line
// with the parameter store.
#pragma once

namespace c812 {

void build_picture(int channel);
// Rebuilds the channel named by PM_CHANNEL.
void set_freeze();
void set_datapath(int channel);

} // namespace c812
