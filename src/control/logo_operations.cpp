#include "control/logo_operations.h"

#include "core/globals.h"
#include "core/print.h"
#include "input/dual_input.h"
#include "logo/bmp.h"
#include "platform/files.h"
#include "platform/shell.h"

#include <string>

namespace c812 {
namespace {

std::string logo_path() {
    return g.os.home_path("C812_LOGO.bmp");
}

} // namespace

int Set_Capture_LOGO(int channel, int v) {
    if (v == 0)
        return 0;
    print_line("main SetLogoLayer\r");
    SetLogoLayer(channel);
    print_line("main C812_LOGO\r");
    // The new file replaces the old one only once it is complete, so the
    // old logo is not removed first.
    return createBMPFile(channel, logo_path().c_str()) != 0 ? 1 : 0;
}

void Set_Delete_LOGO(int, int v) {
    if (v != 0)
        g.os.shell->run("rm " + shell_word(logo_path()));
}

void Clear_Logo_Temp_File() {
    files::remove(files::temporary_name(logo_path()));
}

int Set_Display_LOGO(int channel, int, int write) {
    SetDisplayLogoLayer(channel);
    return WriteLogoDataToDDR(logo_path().c_str(), write) != 0 ? 1 : 0;
}

void Show_LOGO(int c) {
    const int i = channel_index(c);
    g.SCAN_MODE_Backup[i] = 0;
    print("display_LOGO %d\n", c);
    g.PM_DIS_LOGO[i] = 1;
    // Both channels are visited, so a logo already shown on the other channel has its signal mode
    // set again too.
    for (int ch = 0; ch < 2; ++ch) {
        if (g.PM_DIS_LOGO[ch] == 1)
            g.PM_SIGMODE[ch] = kLogoSignalMode;
    }
    // With each buffer at the same address, the frame read finds the logo whichever buffer is its
    // turn.
    for (int& buffer : g.PS_MEM_SC[i])
        buffer = static_cast<int>(Get_Logo_Address());
    // The write argument is 0: the window is set from the file without loading the picture again.
    Set_Display_LOGO(c, 1, 0);
    set_frame_read_buffers(c, g.PS_MEM_SC[i]);
}

void Hide_LOGO(int c) {
    const int i = channel_index(c);
    print("no display_LOGO %d\n", c);
    g.PM_DIS_LOGO[i] = 0;
    // The channel's own frame addresses must be back in g.PS_MEM_SC before the read and write
    // buffers are programmed from it.
    for (int b = 0; b < 4; ++b)
        g.PS_MEM_SC[i][b] = kScalerFrameBase[i][b];
    set_frame_read_buffers(c, g.PS_MEM_SC[i]);
    set_frame_write_buffers(c, g.PS_MEM_SC[i]);
}

} // namespace c812
