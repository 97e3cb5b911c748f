// The three long frames, whose payload goes on past the eight bytes of a
// command frame on the same line: the six-axis colour adjustment of a
// channel (group 0xF0), a channel's complete settings (0xF1) and a channel's
// input timing (0xF2). Each decodes the kept line at fixed positions and
// applies it in one go, or, when the line is cut short or names no channel,
// prints why and changes nothing.
#pragma once

namespace c812 {

void Task_BlockWrite(const char* line);
void Task_Fast_Sync(const char* line);
void Task_Fast_Sync_Input_Param(const char* line);

} // namespace c812
