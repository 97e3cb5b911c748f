// Execution of one decoded host command frame: the group handler, then the
// group's status reply and input-check timer restart.
#pragma once

namespace c812 {

void TaskCommand();

void Task_Debug();
void Task_Multi_Window_Mode();
void Task_Scale_Mode();
void Task_Zoom_Mode();
void Task_Crop_Mode();
void Task_Source_Input();
void Task_Output_Format();
void Task_Output_Timming();
void Task_Video_Display_Mode();
void Task_Alpha();
void Task_Gamma();
void Task_De_Interlacing();
void Task_Display_Settings();
void Task_Firmware_Update();
void Task_Title_Display_Setting();

} // namespace c812
