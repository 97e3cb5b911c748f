// The state of every module, gathered here so that the aggregate in
// core/globals.h needs nothing above the ground floor.
#pragma once

#include "core/link_format.h"

#include <cstddef>
#include <cstdint>
#include <termios.h>

namespace c812 {

// Signal mode table.
using link::kModeTableRows;
inline constexpr int kModeNameLength = 51;
// Row whose format is assumed while a logo is shown.
inline constexpr int kLogoSignalMode = 11;

struct Imode_Record {
    int ID;
    double VTOTAL;
    int VTOTAL_TOL;
    int COL3;
    int HTOTAL;
    int HTOTAL_TOL;
    char NAME[kModeNameLength + 1];
    int ACT_HW;
    int ACT_VW;
    int COL9;
    int FV;
    int FV_TOL;
    int ACT_HST;
    int ACT_VST;
    int HS_W;
    int VS_W;
    int HS_POL;
    int VS_POL;
    double PCLK;
    int IFORMAT;
    int COLOR_SPEC;
    int SF24;
    int SCAN_MODE;
    int ASP;
};

struct ModeTableState {
    Imode_Record imode[kModeTableRows];
    int imode_p;
};

// Input check and identification.
struct InputCheckState {
    int HDMI_IN_1_Htotal_Buffer, HDMI_IN_2_Htotal_Buffer;
    int HDMI_IN_1_Change, HDMI_IN_2_Change;
    // Per channel: the further input (2 or 3) selected at its last
    // identification, -1 for none, and what the channel saw of it then.
    int further_identified[2] = {-1, -1};
    int further_status[2] = {-1, -1};
};

// Host line intake. The longest frame (205 characters) with CR LF and a terminating zero.
inline constexpr std::size_t kLineCapacity = 208;

struct HostLinkState {
    char Command_Receive[kLineCapacity];
    char Communicate_Rec_CMD[kLineCapacity];
    std::uint8_t Communicate_CMD[8];
};

// File upload over the host line.
struct FirmwareUpdateState {
    std::uint8_t Firmware_C812A_Update;
    std::uint8_t Update_Type;
    std::uint8_t Firmware_Update_Receive[link::kUploadBlockSize];
    int Firmware_Update_Block_Count;
    int Firmware_Update_Block_Num;
    int Firmware_Update_File_Size;
    int Firmware_Update_File_CheckSum;
    int Firmware_Update_Check_Block_Num;
    int Firmware_Update_Fd;
};

// Logo capture and display.
struct LogoState {
    std::uint32_t memOffsetAddress;
    int logoLayer;
    std::uint8_t Freez_Buf;
    int LOGO_Fd;
};

inline constexpr std::uint32_t kLogoAddress = 0xE000000;

// On-screen display planes and the histogram drawn on them.
inline constexpr int kOsdPlanes = 2;
inline constexpr int kHistogramBars = 8;

struct OsdState {
    int ST_OSDAD[kOsdPlanes];
    int OSDCT;
    // Width of each bar as last drawn, per channel (pm_HIST0_Buf ... pm_HIST7_Buf).
    int pm_HIST0_Buf[2], pm_HIST1_Buf[2], pm_HIST2_Buf[2], pm_HIST3_Buf[2];
    int pm_HIST4_Buf[2], pm_HIST5_Buf[2], pm_HIST6_Buf[2], pm_HIST7_Buf[2];
};

// Host GPIO driver.
struct GpioState {
    // Host GPIO driver node; negative while not open.
    int GPIO_fd = -1;
};

// Memory-colour table updates spread over main-loop passes, per channel: the
// window type being written (while PM_CNT_CLRM is non-zero) and the window
// types still to be rewritten after it (bit t for type t).
struct ColorTableState {
    int clrm_window[2];
    std::uint8_t clrm_pending[2];
};

// Main loop and the console settings it restores.
struct MainLoopState {
    volatile std::uint8_t Time_Up = 1;
    std::uint8_t Quit;
    std::uint8_t Lock_Check_Input_1, Lock_Check_Input_2;
    std::uint8_t input_CH1_Status, input_CH2_Status;
    termios init_setting;
    termios pend_setting;
};

} // namespace c812
