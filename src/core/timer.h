// The two-second interval timer that paces the automatic input checks.
#pragma once

#include <cstdint>

namespace c812 {

void System_Init_Timer();
void Timer_Handele(int signal);
void Reset_Timer_Sign();

// Blocks for the whole duration on the program's clock: a sleep that the
// timer's tick ends early is resumed for the rest.
void wait_full_us(std::int64_t duration_us);

} // namespace c812
