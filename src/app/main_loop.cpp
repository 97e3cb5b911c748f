#include "app/main_loop.h"

#include "app/startup.h"
#include "color/clrm_table.h"
#include "control/input_selection.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "hostlink/framing.h"
#include "input/input_check.h"
#include "input/input_measure.h"
#include "input/mode_table.h"
#include "osd/histogram.h"
#include "pipeline/picture_builder.h"
#include "pipeline/window_geometry.h"

namespace c812 {
namespace {

constexpr int kSettleUs = 200000;
constexpr int kResyncUs = 100000;

struct ChangeBits {
    int first;  // looked at first; the event bit when set
    int second; // the event bit when only it is set
};

constexpr ChangeBits kChannelBits[2] = {{0x40, 0x10}, {0x80, 0x20}};

void clear_change_bit(int bit) {
    write_C812(kInputChangeClear, bit, 0);
}

std::uint8_t& lock_of(int channel) {
    return channel == 0 ? g.Lock_Check_Input_1 : g.Lock_Check_Input_2;
}

std::uint8_t& status_of(int channel) {
    return channel == 0 ? g.input_CH1_Status : g.input_CH2_Status;
}

// A lock of exactly 1 is released here, and its bits are cleared first, so changes flagged during
// the lock are dropped instead of being polled later in the pass.
bool timer_tick() {
    if (g.Time_Up == 0)
        return false;
    g.Time_Up = 0;
    if (g.Lock_Check_Input_1 == 1) {
        clear_change_bit(0x40);
        clear_change_bit(0x10);
        g.Lock_Check_Input_1 = 0;
    }
    if (g.Lock_Check_Input_2 == 1) {
        clear_change_bit(0x20);
        clear_change_bit(0x80);
        g.Lock_Check_Input_2 = 0;
    }
    g.input_CH1_Status = static_cast<std::uint8_t>(check_input(0));
    g.input_CH2_Status = static_cast<std::uint8_t>(check_input(1));
    return true;
}

bool poll_change_bits(int channel) {
    if (lock_of(channel) != 0)
        return false;
    const ChangeBits& bits = kChannelBits[channel];
    int event;
    int partner;
    if (read_C812(kInputChangeStatus, 0) & bits.first) {
        event = bits.first;
        partner = bits.second;
    } else if (read_C812(kInputChangeStatus, 0) & bits.second) {
        event = bits.second;
        partner = bits.first;
    } else {
        return false;
    }
    g.os.clock->sleep_us(kSettleUs);
    status_of(channel) = static_cast<std::uint8_t>(check_input_on_change(channel));
    clear_change_bit(event);
    if (read_C812(kInputChangeStatus, 0) & partner)
        clear_change_bit(partner);
    if (status_of(channel) != 1) {
        reset_ISYCT(channel);
        g.os.clock->sleep_us(kResyncUs);
        clear_change_bit(event);
    }
    return true;
}

bool identify(int channel, int last_id[2]) {
    if (status_of(channel) == 0)
        return false;
    status_of(channel) = 0;
    int id = get_input(channel);
    g.PM_SIGMODE[channel] = id;
    if (g.PM_DIS_LOGO[channel] == 1) {
        g.PM_SIGMODE[channel] = kLogoSignalMode;
        last_id[channel] = kLogoSignalMode;
        return true;
    }
    if (id == last_id[channel])
        return true;
    if (channel == 0) {
        calc_input_window_init(0);
        build_picture(0);
    } else if (g.PM_DISPLAY_MODE > 0) {
        calc_input_window_init(1);
        if (g.PM_DISPLAY_MODE == kDualOutputMode)
            calc_display_window_p2();
        build_picture(1);
    }
    last_id[channel] = id;
    return true;
}

void restore_echo() {
    if (!g.os.console->get_attributes(g.init_setting))
        return;
    g.pend_setting = g.init_setting;
    g.pend_setting.c_lflag |= ECHO;
    g.os.console->set_attributes(g.pend_setting);
}

} // namespace

void reset_ISYCT(int channel) {
    int c = channel_index(channel);
    int v = read_C812(kInputSyncControl, channel);
    v = (v & 0xFC) | (g.PI_SCAN_MODE[c] == 0 ? 1 : 2);
    if (g.PI_SYNC_POL[c] != 0)
        v |= 0x18;
    write_C812(kInputSyncControl, v, channel);
    Reset_Input_Pol(channel);
    adjust_genlock_sync(channel);
}

void set_up_both_channels() {
    // Channel 1 goes first so that PM_CHANNEL is 0 for the last set-up call.
    g.PM_CHANNEL = 1;
    Set_Check_Input_Source(1);
    g.PM_CHANNEL = 0;
    Set_Check_Input_Source(1);
}

// Must follow set-up, so that identify() rebuilds only for an id that differs from the one found
// there.
void seed_last_ids(int last_id[2]) {
    last_id[0] = g.PM_SIGMODE[0];
    last_id[1] = g.PM_SIGMODE[1];
}

bool main_loop_pass(int last_id[2]) {
    bool busy = timer_tick();
    // The |= evaluates its right side whatever busy holds, so no step is skipped. Tick and polling
    // precede identify() so that it sees their status in the same pass.
    busy |= poll_change_bits(0);
    busy |= poll_change_bits(1);
    busy |= identify(0, last_id);
    busy |= identify(1, last_id);
    busy |= continue_clrm();
    // The histogram redraw is steady background work: it does not keep an idle loop awake.
    for (int c = 0; c < 2; ++c) {
        if (g.PM_DIS_HISTOGRAM[c] != 0)
            osd_func249d(c);
    }
    for (int c = 0; c < 2; ++c) {
        // Repeated in each pass, so Communicate_Device_RW() starts with the logo mode in place
        // even when identify() had nothing to do.
        if (g.PM_DIS_LOGO[c] == 1)
            g.PM_SIGMODE[c] = kLogoSignalMode;
    }
    busy |= Communicate_Device_RW();
    return busy;
}

int main_program() {
    print_line("Video Processor Start...!\r");
    g.InputFormat_Changed[0] = g.InputFormat_Changed[1] = 0;
    System_Init();
    set_up_both_channels();
    Send_ACK();
    int last_id[2];
    seed_last_ids(last_id);
    // A stop signal ends the loop as "quit" does, and the console is restored.
    while (g.Quit == 0 && !g.os.console->stop_requested()) {
        // With idle_sleep_us at 0 the loop polls without a break.
        if (!main_loop_pass(last_id) && g.os.idle_sleep_us > 0)
            g.os.clock->idle_us(g.os.idle_sleep_us);
    }
    restore_echo();
    return 1;
}

} // namespace c812
