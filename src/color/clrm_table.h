// The memory-colour correction table of a channel in the chip's 64 x 64
// chroma table: a whole-table write at start-up, and window updates after a
// host change that are spread over main-loop passes, one table row per call.
#pragma once

namespace c812 {

// Window types: the part of the table that one amount can change.
inline constexpr int kClrmBlueWindow = 0;
inline constexpr int kClrmGreenWindow = 1;
inline constexpr int kClrmSkinWindow = 2;
inline constexpr int kClrmWholeTable = 3;

// Writes (part of) channel ch's table with the amounts blue m1, green m2 and
// skin m3: the whole table for type 3 (and above), else the next row of the
// window update in progress (PM_CNT_CLRM rows still to go).
void set_clrm(int ch, int m1, int m2, int m3, int type);

// A host change of the amount behind window type (0 blue, 1 green, 2 skin) on
// channel ch: starts that window's update with the stored amounts, restarts
// it if it is the one in progress, or queues it behind another one.
void clrm_window_update(int ch, int type);

// A channel's memory-colour amounts (blue, green, skin), kept to tell which
// of them a change has touched.
struct ClrmAmounts {
    int blue, green, skin;
};
ClrmAmounts clrm_amounts(int ch);
// Starts (or queues) the window update of each amount of channel ch that
// differs from before.
void clrm_update_changed(int ch, const ClrmAmounts& before);

// One row of every channel's update in progress (or of its next queued
// window); returns false when no update was in progress.
bool continue_clrm();

// Drops the channel's update in progress and the queued ones, for a table
// that has been rewritten as a whole.
void cancel_clrm(int ch);

} // namespace c812
