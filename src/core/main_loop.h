// The program's only thread of control after start-up: timer ticks, the
// input-change bits, re-identification and the host line.
#pragma once

#include <cstdint>
#include <termios.h>

namespace c812 {

struct MainLoopState {
    volatile std::uint8_t Time_Up = 1;
    std::uint8_t Quit;
    std::uint8_t Lock_Check_Input_1, Lock_Check_Input_2;
    std::uint8_t input_CH1_Status, input_CH2_Status;
    termios init_setting;
    termios pend_setting;
};

// Input-change status and clear registers (always channel 0).
inline constexpr int kInputChangeStatus = 0x177C04;
inline constexpr int kInputChangeClear = 0x177804;

// One pass of the loop; last_id holds the signal ID each channel was last built
// for. Returns false when the pass found nothing to do.
bool main_loop_pass(int last_id[2]);
// Identification and build of both channels before the loop: channel 1
// first, leaving PM_CHANNEL at 0.
void set_up_both_channels();
// Start-up, the loop until "quit", echo restored; returns 1.
int main_program();
void reset_ISYCT(int channel);

} // namespace c812
