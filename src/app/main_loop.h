// The program's only thread of control after start-up: timer ticks, the
// input-change bits, re-identification and the host line.
#pragma once

namespace c812 {

// One pass of the loop; last_id holds the signal ID each channel was last built
// for. Returns false when the pass found nothing to do.
bool main_loop_pass(int last_id[2]);
// Identification and build of both channels before the loop: channel 1
// first, leaving PM_CHANNEL at 0.
void set_up_both_channels();
// The loop's first last IDs: those start-up identified and built, so that a
// signal lost before any rebuild by the loop still counts as a change.
void seed_last_ids(int last_id[2]);
// Start-up, the loop until "quit", echo restored; returns 1.
int main_program();
void reset_ISYCT(int channel);

} // namespace c812
