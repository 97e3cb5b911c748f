// The two-second interval timer that paces the automatic input checks.
#pragma once

namespace c812 {

void System_Init_Timer();
void Timer_Handele(int signal);
void Reset_Timer_Sign();

} // namespace c812
