#include "hostlink/dispatcher.h"

#include "control/input_selection.h"
#include "control/window_layout.h"
#include "core/chip_access.h"
#include "core/globals.h"
#include "core/timer.h"
#include "hostlink/framing.h"
#include "hostlink/status_reply.h"
#include "input/dual_input.h"
#include "update/firmware_update.h"

namespace c812 {
namespace {

struct Frame {
    int b3, b4, b5, b6;
    int v() const { return b5 + 256 * b6; }
    int signed_v() const { return v() >= 0x8000 ? v() - 0x10000 : v(); }
};

Frame frame() {
    const std::uint8_t* cmd = g.Communicate_CMD;
    return {cmd[3], cmd[4], cmd[5], cmd[6]};
}

int current_channel() {
    return channel_index(g.PM_CHANNEL);
}

// What the dispatcher does after a group's handler.
struct GroupRule {
    int group;
    void (*handler)();
    bool timer_restart;
    int function_without_restart; // -1: every function restarts the timer
    bool ack_after;
};

// Groups whose handlers are still to come keep their follow-ups.
constexpr GroupRule kGroups[] = {
    {0x69, &Task_Debug, true, -1, false},
    {0x6B, &Task_Multi_Window_Mode, true, 8, false},
    {0x6C, &Task_Scale_Mode, true, -1, false},
    {0x6D, &Task_Zoom_Mode, true, -1, false},
    {0x6E, nullptr, true, -1, false},
    {0x6F, nullptr, true, -1, false},
    {0x72, nullptr, true, -1, false},
    {0x73, &Task_Source_Input, false, -1, false},
    {0x74, nullptr, true, -1, false},
    {0x76, nullptr, true, -1, false},
    {0x77, nullptr, true, -1, false},
    {0x78, nullptr, true, -1, false},
    {0x79, nullptr, true, -1, false},
    {0x7A, nullptr, true, -1, false},
    {0x80, nullptr, true, 12, false},
    {0x95, nullptr, true, -1, false},
    {0x9A, &Task_Firmware_Update, true, -1, false},
    {0xF0, nullptr, true, -1, true},
    {0xF1, nullptr, true, -1, true},
    {0xF2, nullptr, true, -1, true},
};

const GroupRule* find_group(int group) {
    for (const GroupRule& rule : kGroups) {
        if (rule.group == group)
            return &rule;
    }
    return nullptr;
}

} // namespace

void Task_Debug() {
    Frame f = frame();
    if (f.b3 == 0) {
        Send_ACK();
        C81x_VIOC_Reg_Write(f.b4, f.b5, 1, f.b6);
    }
}

void Task_Multi_Window_Mode() {
    Frame f = frame();
    switch (f.b3) {
    case 4:
        Set_Channel_Select(f.b4);
        break;
    case 8:
        Set_Current_Layer(f.b4);
        break;
    default:
        break;
    }
}

void Task_Scale_Mode() {
    Frame f = frame();
    int c = current_channel();
    if (f.b3 != 6)
        return;
    switch (f.b4) {
    case 0:
        g.PM_OWIN_HW[c] = f.v();
        break;
    case 1:
        g.PM_OWIN_VW[c] = f.v();
        break;
    case 2:
        g.PM_OWIN_HST[c] = f.signed_v();
        break;
    case 3:
        g.PM_OWIN_VST[c] = f.signed_v();
        break;
    default:
        break;
    }
}

void Task_Zoom_Mode() {
    Frame f = frame();
    int c = current_channel();
    if (f.b3 != 2)
        return;
    switch (f.b4) {
    case 0:
        g.PM_IWIN_HW[c] = f.v();
        break;
    case 1:
        g.PM_IWIN_VW[c] = f.v();
        break;
    case 2:
        g.PM_IWIN_HST[c] = f.v();
        break;
    case 3:
        g.PM_IWIN_VST[c] = f.v();
        break;
    default:
        break;
    }
}

void Task_Source_Input() {
    Frame f = frame();
    int c = current_channel();
    switch (f.b3) {
    case 2:
        Set_Check_Input_Source(f.b4);
        Send_ACK();
        break;
    case 4:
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
        g.PM_NO_SIGNAL_BLACK[c] = f.b4;
        break;
    default:
        break;
    }
}

void Task_Firmware_Update() {
    int type = Upload_Type_Of_Function(frame().b3);
    if (type < 0)
        return;
    g.Update_Type = static_cast<std::uint8_t>(type);
    Set_C812A_Firmware_Update();
    Send_ACK();
}

void TaskCommand() {
    const std::uint8_t* cmd = g.Communicate_CMD;
    const GroupRule* rule = find_group(cmd[2]);
    if (rule == nullptr) {
        Send_ACK();
        return;
    }
    if (rule->handler != nullptr)
        rule->handler();
    if (rule->ack_after)
        Send_ACK();
    Control_Return_CMD(cmd[2], cmd[3], cmd[4], cmd[5], cmd[6]);
    if (rule->timer_restart && cmd[3] != rule->function_without_restart)
        Reset_Timer_Sign();
}

} // namespace c812
