// Console preparation, kernel module load and the chip start-up sequence.
#pragma once

namespace c812 {

int C81x_VIOC_Init();
int Get_C81X_Version_H();
int Get_C81X_Version_L();
void System_Init();
void IP00C812A_Init();
void set_evb();

} // namespace c812
