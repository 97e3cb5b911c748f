#include "app/startup.h"

#include "c812_version.h"
#include "color/clrm_table.h"
#include "color/color_space.h"
#include "color/gamma.h"
#include "control/logo_operations.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "core/system_param.h"
#include "core/timer.h"
#include "devices/clock_synthesizer.h"
#include "devices/gpio.h"
#include "input/input_check.h"
#include "input/mode_table.h"
#include "pipeline/chip_bringup.h"
#include "pipeline/memory_control.h"
#include "pipeline/output_timing.h"
#include "platform/driver_abi.h"
#include "platform/shell.h"
#include "update/firmware_update.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace c812 {
namespace {

constexpr int kResetSettleUs = 500000;

void prepare_console() {
    if (!g.os.console->get_attributes(g.init_setting))
        return;
    // init_setting keeps the terminal state as it was found; the change goes into a copy so that
    // the original can be put back later.
    g.pend_setting = g.init_setting;
    print_line("Pending for 5 secone!");
    g.pend_setting.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g.os.console->set_attributes(g.pend_setting);
}

void load_gpio_module() {
    g.os.shell->run("mknod " + shell_word(g.os.home_path("C81X_GPIO_Driver")) + " c 219 0");
    // Readable for insmod; never writable by others (0644, as an upload installs it).
    g.os.shell->run("chmod 644 C81X_GPIO_Driver.ko");
    g.os.shell->run("insmod ./C81X_GPIO_Driver.ko");
}

} // namespace

// The chip device node; the chip GPIO set-up follows on every open.
int C81x_VIOC_Init() {
    g.C81x_fd = g.os.devices->open(kChipDevicePath, O_RDWR);
    if (g.C81x_fd < 0) {
        g.C81x_fd = -1;
        // Without the chip every register reads 0 and no input is identified.
        print_err("%s: cannot open: %s\n", kChipDevicePath, std::strerror(errno));
    }
    return C81X_CPU_GPIO_Init();
}

int Get_C81X_Version_H() {
    return C812_VERSION_MAJOR;
}
int Get_C81X_Version_L() {
    return C812_VERSION_MINOR;
}

void set_evb() {
    print_line("set_evb: start");
}

void IP00C812A_Init() {
    C81x_VIOC_Init();
    Set_C81x_Bank_Backup(0);
    Set_C812A_System_Param();
    Set_C812A_P2_Param();
    Load_Imode_TBL();
    write_C812(kChipReset, 1, 0);
    write_C812(kChipReset, 0, 0);
    g.os.clock->sleep_us(kResetSettleUs);
    cvr_hwinit3();
    SetClockICS307M(0, 27000000);
    SetClockICS307M(1, 27000000);
    SetClockICS307M(2, 48000000);
    set_clock();
    set_fix_reg();
    set_ddr3if();
    set_output();
    set_gamma1_tbl7(0);
    set_gamma1_tbl7(1);
    set_gamma2_tbl7(0);
    set_gamma2_tbl7(1);
    MY_SET();
    set_frontend();
    set_clock_p2();
    set_mct(0);
    set_mct(1);
    set_color(0);
    set_color(1);
    for (int c = 0; c < 2; ++c)
        set_clrm(c, g.PM_CLRM1[c], g.PM_CLRM2[c], g.PM_CLRM3[c], kClrmWholeTable);
    g.PM_CNT_CLRM[0] = g.PM_CNT_CLRM[1] = 0;
    write_C812(kOutputFrameArm, 0, 0);
}

void System_Init() {
    print_line("System initial...\r");
    print("Version : V%2d.%02d\r\n", Get_C81X_Version_H(), Get_C81X_Version_L());
    prepare_console();
    load_gpio_module();
    g.Quit = 0;
    Video_Input_Variable_Init();
    Firmware_Update_Variable_Init();
    g.Lock_Check_Input_2 = 0;
    g.imode_p = 0;
    g.PM_FLIP_90DEGREE_Buf[0] = g.PM_FLIP_90DEGREE_Buf[1] = 0;
    g.Lock_Check_Input_1 = 0;
    set_evb();
    Clear_Temp_File();
    Clear_Logo_Temp_File();
    IP00C812A_Init();
    System_Init_Timer();
}

} // namespace c812
