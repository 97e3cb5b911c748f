// Host operations on the logo: capture the channel's picture into the logo
// file, delete the file, load it for display. The file is "C812_LOGO.bmp" in
// the board's home directory.
#pragma once

namespace c812 {

// v = 0: nothing. Otherwise the capture; 1 when the file was written.
int Set_Capture_LOGO(int channel, int v);
void Set_Delete_LOGO(int channel, int v);
// Removes the temporary file of a capture that a previous run left behind.
void Clear_Logo_Temp_File();
// Sets the logo window from the file and, with write, loads it into chip
// memory; 1 when the file was loaded. v is not used.
int Set_Display_LOGO(int channel, int v, int write);
// Host show (on) or hide of the logo on channel c.
void Show_LOGO(int c);
void Hide_LOGO(int c);

} // namespace c812
