// Replacement of the program, the signal mode table or the GPIO kernel module
// over the host line: a stream of 1024-byte blocks, the first opening with a
// 128-byte header (file size, checksum), verified and installed in one step.
#pragma once

#include "core/link_format.h"
#include "core/module_state.h"

namespace c812 {

// Update_Type values.
inline constexpr int kUploadProgram = 0;
inline constexpr int kUploadModeTable = 1;
inline constexpr int kUploadGpioModule = 2;

// Largest file the board takes; a header announcing more is refused.
inline constexpr int kUploadMaxFileSize = static_cast<int>(link::kUploadMaxFileSize);
// An upload with no byte arriving for this long is abandoned.
inline constexpr int kUploadIdleLimitMs = link::kUploadIdleLimitMs;

// The Update_Type of an upload command's function byte; -1 for none.
int Upload_Type_Of_Function(int function);
// Enters upload mode: console raw, pending input of the current line dropped.
void Set_C812A_Firmware_Update();
// Handles the block in Firmware_Update_Receive: 1 when it is acknowledged,
// 0 when the upload ended without it.
int Firmware_Update_Func(int type);
// Ends an upload whose blocks stopped coming: the partial file is removed,
// the console restored, the reason printed.
void Firmware_Update_Abandon(const char* reason);
int Firmware_C812A_Update_End_Check();
int Format_TBL_C812A_Update_End_Check();
int GPIO_Driver_C812A_Update_End_Check();
// Removes upload files a previous run left behind: the temporary files and
// the logs' temporary names.
void Clear_Temp_File();
void Firmware_Update_Variable_Init();

} // namespace c812
