/*
 * Carries out the command whose decoded bytes framing left in g.Communicate_CMD. Byte 2 selects a
 * row of the group table; its handler usually switches on byte 3 and takes operands from bytes 4
 * to 6, often through small tables of setter pointers. TaskCommand then acknowledges if the row
 * asks for it, passes the command bytes to Control_Return_CMD and may restart the timer. Many
 * handlers act on the channel held in g.PM_CHANNEL, so the effect of a command depends on the
 * channel chosen before it.
 */
#include "hostlink/dispatcher.h"

#include "control/alpha_colorkey.h"
#include "control/color_correction.h"
#include "control/input_selection.h"
#include "control/logo_operations.h"
#include "control/output_format.h"
#include "control/picture_adjust.h"
#include "control/window_layout.h"
#include "core/chip_access.h"
#include "core/globals.h"
#include "core/print.h"
#include "core/timer.h"
#include "hostlink/framing.h"
#include "hostlink/long_frames.h"
#include "hostlink/status_reply.h"
#include "input/dual_input.h"
#include "logo/bmp.h"
#include "osd/histogram.h"
#include "update/firmware_update.h"

#include <iterator>

namespace c812 {
namespace {

// Operands of one command, each a byte from 0 to 255. The 16-bit forms put the low byte first: b5
// = 0x34 and b6 = 0x12 make v() 52 + 256 * 18 = 4660.
struct Frame {
    int b3, b4, b5, b6;
    int v() const { return b5 + 256 * b6; }
    // Starts one byte earlier than v(), for functions that need no selector in b4.
    int w() const { return b4 + 256 * b5; }
    int signed_v() const { return Unsigned_To_Signed(v()); }
};

// Copies the operands, so a handler keeps them even if the shared command buffer changes while it
// runs.
Frame frame() {
    const std::uint8_t* cmd = g.Communicate_CMD;
    return {cmd[3], cmd[4], cmd[5], cmd[6]};
}

// The result subscripts two-element per-channel settings, so it has to be 0 or 1.
int current_channel() {
    return channel_index(g.PM_CHANNEL);
}

// Group 0x95 function 25: the logo.
void title_logo(const Frame& f) {
    // The logo functions receive the stored channel number itself, not the index that
    // current_channel() derives from it.
    const int ch = g.PM_CHANNEL;
    switch (f.b4) {
    case 0:
        // Acknowledged only when the capture returns nonzero; the other logo operations
        // acknowledge without looking at a result.
        if (Set_Capture_LOGO(ch, f.b5) != 0)
            Send_ACK();
        break;
    case 1:
        Set_Delete_LOGO(ch, f.b5);
        Send_ACK();
        break;
    case 2:
        Set_Logo_Address(kLogoAddress);
        if (f.b5 != 0)
            Show_LOGO(ch);
        else
            Hide_LOGO(ch);
        Send_ACK();
        break;
    case 3:
        print("write_LOGO %d\n", ch);
        Set_Logo_Address(kLogoAddress);
        Set_Display_LOGO(ch, f.b5, 1);
        Reset_PS_MEM_SC();
        readLogoEnd();
        Send_ACK();
        break;
    default:
        break;
    }
}

// Keeps the low byte only, so a stored 0x101 selects output 1.
int current_output() {
    return g.PM_OUTPUT_CHANNEL & 0xFF;
}

// Operations of a window row, by b4 = 0..3.
using WindowSetter = void (*)(int c, int v);

// The array reference fixes the table at four entries, matching the bound tested here; any other
// b4 is ignored.
void set_window(const WindowSetter (&setters)[4], const Frame& f) {
    if (f.b4 >= 0 && f.b4 < 4)
        setters[f.b4](current_channel(), f.v());
}

constexpr WindowSetter kOutputWindow[4] = {&Set_Width, &Set_Height, &Set_H_Position,
                                           &Set_V_Position};
constexpr WindowSetter kZoomWindow[4] = {&Set_Zoom_H, &Set_Zoom_V, &Set_Zoom_Pan_H,
                                         &Set_Zoom_Pan_V};
constexpr WindowSetter kCropWindow[4] = {&Set_Crop_Width, &Set_Crop_Height, &Set_Crop_H_Start,
                                         &Set_Crop_V_Start};

// Store-only window rows, by b4 = 0..3; b4 = 4 applies them with one rebuild.
struct StoredWindowValue {
    // A pointer to a two-element member, applied to g and then subscripted by channel, so one row
    // serves both channels.
    int (ParamStore::*value)[2];
    bool is_signed;
};

// The two start positions are converted to signed values before they are stored, while the input
// window rows below keep all four values as received.
constexpr StoredWindowValue kStoredOutputWindow[4] = {{&ParamStore::PM_OWIN_HW, false},
                                                      {&ParamStore::PM_OWIN_VW, false},
                                                      {&ParamStore::PM_OWIN_HST, true},
                                                      {&ParamStore::PM_OWIN_VST, true}};
constexpr StoredWindowValue kStoredInputWindow[4] = {{&ParamStore::PM_IWIN_HW, false},
                                                     {&ParamStore::PM_IWIN_VW, false},
                                                     {&ParamStore::PM_IWIN_HST, false},
                                                     {&ParamStore::PM_IWIN_VST, false}};

// With the output table, b4 = 0, b5 = 0x80 and b6 = 0x07 store 128 + 256 * 7 = 1920 in PM_OWIN_HW
// of the current channel. The host can send several such values before the one command that
// applies them. A b4 above 4 does nothing.
void store_or_apply_window(const StoredWindowValue (&values)[4], const Frame& f) {
    if (f.b4 == 4) {
        Set_Window_All_Func();
    } else if (f.b4 >= 0 && f.b4 < 4) {
        const StoredWindowValue& s = values[f.b4];
        (g.*s.value)[current_channel()] = s.is_signed ? f.signed_v() : f.v();
    }
}

// What the dispatcher does after a group's handler.
struct GroupRule {
    // Compared with command byte 2; find_group takes the first match, so a second row with the
    // same number would never be used.
    int group;
    // May be null. The group still counts as known and gets its status reply and timer restart,
    // unlike a group without a row, which gets an acknowledgement and nothing more.
    void (*handler)();
    bool timer_restart;
    // Compared with command byte 3, which lies between 0 and 255, so -1 can never match. In group
    // 0x6B the value 8 exempts layer selection. It has no effect where timer_restart is false.
    int function_without_restart; // -1: every function restarts the timer
    // Set for the long-frame groups, whose handlers return nothing and send no acknowledgement
    // themselves. It goes out whether or not the handler accepted the frame.
    bool ack_after;
};

// Groups whose handlers are still to come keep their follow-ups.
constexpr GroupRule kGroups[] = {
    {0x69, &Task_Debug, true, -1, false},
    {0x6B, &Task_Multi_Window_Mode, true, 8, false},
    {0x6C, &Task_Scale_Mode, true, -1, false},
    {0x6D, &Task_Zoom_Mode, true, -1, false},
    {0x6E, &Task_Crop_Mode, true, -1, false},
    {0x6F, nullptr, true, -1, false},
    {0x72, nullptr, true, -1, false},
    {0x73, &Task_Source_Input, false, -1, false},
    {0x74, &Task_Output_Format, true, -1, false},
    {0x76, &Task_Alpha, true, -1, false},
    {0x77, &Task_Gamma, true, -1, false},
    {0x78, &Task_Output_Timming, true, -1, false},
    {0x79, &Task_Video_Display_Mode, true, -1, false},
    {0x7A, &Task_De_Interlacing, true, -1, false},
    {0x80, &Task_Display_Settings, true, 12, false},
    {0x95, &Task_Title_Display_Setting, true, -1, false},
    {0x9A, &Task_Firmware_Update, true, -1, false},
    {0xF0, [] { Task_BlockWrite(g.Communicate_Rec_CMD); }, true, -1, true},
    {0xF1, [] { Task_Fast_Sync(g.Communicate_Rec_CMD); }, true, -1, true},
    {0xF2, [] { Task_Fast_Sync_Input_Param(g.Communicate_Rec_CMD); }, true, -1, true},
};

const GroupRule* find_group(int group) {
    for (const GroupRule& rule : kGroups) {
        if (rule.group == group)
            return &rule;
    }
    return nullptr;
}

using ChannelSetter = void (*)(int channel, int v);

// The setter that b4 selects among a few; nothing for any other b4.
template <std::size_t N>
void call_selected(const ChannelSetter (&setters)[N], const Frame& f, int value) {
    // The bound follows the table's length, so appending a setter also widens the accepted range
    // of b4.
    if (f.b4 >= 0 && static_cast<std::size_t>(f.b4) < N)
        setters[f.b4](current_channel(), value);
}

// Deinterlacer settings by function byte / 2.
constexpr ChannelSetter kDeinterlacerSetters[] = {
    &Set_De_interlacing_Enable,
    &Set_Delay_Time,
    &Set_Enable_2_2PD_Time,
    &Set_2_2PD_Time,
    &Set_Enable_2_3PD_Time,
    &Set_2_3PD_Time,
    &Set_Motion_Detection_Sensitivity,
    &Set_Diagonal_Correction,
    &Set_24sF_Mode,
};

// Display settings that take b4, by function byte.
struct ByteSetting {
    int function;
    ChannelSetter setter;
};
// The switch in Task_Display_Settings comes first and its cases return, so a function number
// handled there would never reach a row added here.
constexpr ByteSetting kByteSettings[] = {
    {8, &Set_Color_Temperature}, {12, &Set_Input_Signal_Format}, {20, &Set_Horizontal_NR},
    {22, &Set_Vertical_NR},      {24, &Set_Temporal_NR},         {26, &Set_Block_NR},
    {28, &Set_Mosquito_NR},      {30, &Set_Combing_NR},          {32, &Set_Up_side_down},
    {34, &Set_Horiz_Flip},       {36, &Set_Background_Color},    {44, &Set_90Degree_Flip},
    {46, &Set_Color_Invert},
};

constexpr ChannelSetter kChromaticitySetters[] = {&Set_Chromaticity_U, &Set_Chromaticity_Y,
                                                  &Set_Chromaticity_V};
constexpr ChannelSetter kBrightnessSetters[] = {&Set_BrightnessR, &Set_BrightnessG,
                                                &Set_BrightnessB};
constexpr ChannelSetter kContrastSetters[] = {
    &Set_ContrastR,         &Set_ContrastG,         &Set_ContrastB,        &Set_ContrastR_NOT_SET,
    &Set_ContrastG_NOT_SET, &Set_ContrastB_NOT_SET, &Set_Contrast_Set_All,
};
// Index of Set_Contrast_Set_All in kContrastSetters. The two must move together, because
// Task_Display_Settings uses this number to decide which contrast command is acknowledged.
constexpr int kContrastSetAll = 6;

} // namespace

void Task_Debug() {
    Frame f = frame();
    if (f.b3 == 0) {
        // The acknowledgement goes out before the register write, so it confirms receipt and says
        // nothing about the outcome of the write.
        Send_ACK();
        C81x_VIOC_Reg_Write(f.b4, f.b5, 1, f.b6);
    }
}

void Task_Multi_Window_Mode() {
    Frame f = frame();
    switch (f.b3) {
    case 0:
        // A b4 of 0 selects mode 0 directly, while 2 looks up the layout number in b5. A negative
        // lookup result prints a line and leaves the output mode alone; other b4 values are
        // ignored.
        if (f.b4 == 0) {
            Set_Output_Mode(0);
        } else if (f.b4 == 2) {
            int mode = layout_mode(f.b5);
            if (mode < 0)
                print("Set_Output_Mode: no layout %d\r\n", f.b5);
            else
                Set_Output_Mode(mode);
        }
        break;
    case 2:
        Set_Input_Select(current_channel(), f.b4);
        break;
    case 4:
        Set_Channel_Select(f.b4);
        break;
    case 8:
        // This is the function that the group table excludes from the timer restart.
        Set_Current_Layer(f.b4);
        break;
    default:
        break;
    }
}

void Task_Scale_Mode() {
    Frame f = frame();
    switch (f.b3) {
    case 0:
        set_window(kOutputWindow, f);
        break;
    case 2:
        Set_Scaling_Mode(f.b4);
        break;
    case 6:
        store_or_apply_window(kStoredOutputWindow, f);
        break;
    default:
        break;
    }
}

void Task_Zoom_Mode() {
    Frame f = frame();
    switch (f.b3) {
    case 0:
        set_window(kZoomWindow, f);
        break;
    case 2:
        store_or_apply_window(kStoredInputWindow, f);
        break;
    default:
        break;
    }
}

void Task_Crop_Mode() {
    Frame f = frame();
    if (f.b3 == 0)
        set_window(kCropWindow, f);
}

void Task_Output_Format() {
    Frame f = frame();
    // Output formats and timings belong to the output channel, which is stored separately from the
    // picture channel in g.PM_CHANNEL.
    int o = current_output();
    switch (f.b3) {
    case 0:
        Set_Output_Format(o, f.b4);
        break;
    case 46:
        Set_Output_Genlock_OnOff(f.b4);
        break;
    case 48:
        Set_Genlock_Output_Format_PLL(o, 0);
        break;
    case 50:
        Set_Genlock_Output_Format_PLL_Close(o, 0);
        break;
    case 52:
        Set_Genlock_Output_One_Shot(o, 0);
        break;
    default:
        break;
    }
}

void Task_Output_Timming() {
    Frame f = frame();
    // b4 subscripts the setter table directly, so the bound has to be tested first.
    if (f.b3 == 4 && f.b4 >= 0 && f.b4 < kCustomTimingValues)
        kCustomTimingSetters[f.b4](current_output(), f.v());
}

void Task_Video_Display_Mode() {
    Frame f = frame();
    if (f.b3 == 0)
        Set_Video_Display_Mode(current_channel(), f.b4);
}

void Task_Source_Input() {
    Frame f = frame();
    int c = current_channel();
    switch (f.b3) {
    case 2:
        // The only function of this group that acknowledges from its handler. The group's table
        // row also keeps all of its functions from restarting the timer.
        Set_Check_Input_Source(f.b4);
        Send_ACK();
        break;
    case 4:
        // The four format values travel in b5 and b6; b4 plays no part in them.
        Set_Intput_Format_HTotal(c, f.v());
        break;
    case 6:
        Set_Intput_Format_VTotal(c, f.v());
        break;
    case 8:
        Set_Intput_Format_ACT_HW(c, f.v());
        break;
    case 10:
        Set_Intput_Format_ACT_VW(c, f.v());
        break;
    case 40:
        Set_Dual_Input(c, f.b4, f.v());
        break;
    case 44:
        // Only stores the setting; nothing is rebuilt or acknowledged by this handler.
        g.PM_NO_SIGNAL_BLACK[c] = f.b4;
        break;
    default:
        break;
    }
}

void Task_Alpha() {
    Frame f = frame();
    int c = current_channel();
    switch (f.b3) {
    case 4:
        Set_CH1CH2_FadeInFadeOut_Time(f.b4);
        break;
    case 6:
        Set_CH1_Full_Area_Alpha(f.b4, f.b5);
        break;
    case 8:
        Set_CH2_Full_Area_Alpha(f.b4, f.b5);
        break;
    case 18:
        // The maximum is shared state rather than an argument, so it is stored before the fade
        // call and is already in place while that runs.
        g.PM_ALPHA_MAX = f.b6;
        Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(f.b4, f.b5, g.PM_FADE_IN_FADE_OUT_TIME);
        Send_ACK();
        break;
    case 20:
        Set_CH1_Not_Overlay_Area_Alpha(f.b4);
        break;
    case 22:
        Set_CH2_Not_Overlay_Area_Alpha(f.b4);
        break;
    case 24:
        Set_CH1_Overlay_Area_Alpha(f.b4);
        break;
    case 26:
        Set_CH2_Overlay_Area_Alpha(f.b4);
        break;
    case 28:
        Set_Outside_Of_CH1_And_CH2_Area_Alpha(f.b4);
        break;
    case 30:
        Set_PIPMode_Layer_Full_Area_Alpha(c, f.b4, f.b5);
        break;
    case 32:
        Set_STDMode_Layer_Full_Area_Alpha(c, f.b4);
        break;
    case 34:
        // The colour key functions take their operands from b5 and b6, not from b4 as most of this
        // switch does.
        Set_ColorKeyOnOff(c, f.b5, f.b6);
        break;
    case 36:
        Set_ColorKeyRed(c, f.b5, f.b6);
        break;
    case 38:
        Set_ColorKeyGreen(c, f.b5, f.b6);
        break;
    case 40:
        Set_ColorKeyBlue(c, f.b5, f.b6);
        break;
    case 42:
        Set_ColorKeyAlpha(c, f.b5);
        break;
    default:
        break;
    }
}

void Task_Gamma() {
    Frame f = frame();
    if (f.b3 == 0)
        Set_Gamma_Mode(current_channel(), f.b4);
}

void Task_De_Interlacing() {
    Frame f = frame();
    // Function bytes are even, two per table entry: 6 gives index 3, Set_2_2PD_Time. The remainder
    // test rejects 7, which would otherwise land on the same entry.
    int index = f.b3 / 2;
    if (f.b3 % 2 == 0 && index < static_cast<int>(std::size(kDeinterlacerSetters)))
        kDeinterlacerSetters[index](current_channel(), f.b4);
}

void Task_Display_Settings() {
    Frame f = frame();
    int c = current_channel();
    // Holds the functions that need more than the plain setter(channel, b4) call. Everything else
    // drops out of the switch into the table search below, where an unknown function ends without
    // effect.
    switch (f.b3) {
    case 4:
        call_selected(kChromaticitySetters, f, f.v());
        return;
    case 6:
        // Hue and both sharpness settings use b4 and b5: b4 = 0x2C with b5 = 0x01 passes 44 + 256
        // = 300.
        Set_Hue(c, f.w());
        return;
    case 10:
        Set_Color_Correction(c, f.b4, f.b5);
        return;
    case 14:
        Set_H_Sharpness(c, f.w());
        return;
    case 16:
        Set_V_Sharpness(c, f.w());
        return;
    case 18:
        Set_Auto_Adjust_Picture(c);
        return;
    case 40:
        call_selected(kBrightnessSetters, f, f.v());
        return;
    case 42:
        call_selected(kContrastSetters, f, f.v());
        if (f.b4 == kContrastSetAll)
            Send_ACK();
        return;
    default:
        break;
    }
    for (const ByteSetting& s : kByteSettings) {
        if (s.function == f.b3) {
            s.setter(c, f.b4);
            return;
        }
    }
}

void Task_Firmware_Update() {
    // A function without an upload type gives a negative number; returning here keeps the stored
    // type and starts no update.
    int type = Upload_Type_Of_Function(frame().b3);
    if (type < 0)
        return;
    // Stored before the update starts, because the block loop in framing passes this value along
    // with each block it receives.
    g.Update_Type = static_cast<std::uint8_t>(type);
    Set_C812A_Firmware_Update();
    Send_ACK();
}

void Task_Title_Display_Setting() {
    Frame f = frame();
    switch (f.b3) {
    case 25:
        title_logo(f);
        break;
    case 26:
        Set_Histogram(f.b4);
        Send_ACK();
        break;
    default:
        break;
    }
}

void TaskCommand() {
    // This is the shared buffer, not a copy. The reply and the timer test read it again after the
    // handler, so a handler must leave these bytes unchanged.
    const std::uint8_t* cmd = g.Communicate_CMD;
    const GroupRule* rule = find_group(cmd[2]);
    // An unlisted group is acknowledged and then dropped, with no status reply and no timer
    // restart.
    if (rule == nullptr) {
        Send_ACK();
        return;
    }
    if (rule->handler != nullptr)
        rule->handler();
    if (rule->ack_after)
        Send_ACK();
    // Runs for each listed group, even if the handler ignored the function byte, and follows any
    // acknowledgement sent above.
    Control_Return_CMD(cmd[2], cmd[3], cmd[4], cmd[5], cmd[6]);
    if (rule->timer_restart && cmd[3] != rule->function_without_restart)
        Reset_Timer_Sign();
}

} // namespace c812
