#include "input/dual_input.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "core/register_table.h"

#include <algorithm>
#include <cstdint>

namespace c812 {
namespace {

// The joined picture's four buffers; a line holds both halves.
constexpr int kJoinedBuffers[4] = {0x0000000, 0x2400000, 0x4800000, 0x6C00000};
// 32 units of 512 bytes make a line of 16384 bytes, or 4096 pixels of 4 bytes. The buffers are
// 0x2400000 bytes apart, room for 2304 such lines.
constexpr int kJoinedPitch = 32;
// Where channel 1's half starts in the one-output layout.
constexpr int kOneOutputRightHalf = 960;
// The split layout reads channel 1's half from three pixels before its start.
constexpr int kSplitReadLead = 3;

constexpr int kCouplingOneOutput = 4;
constexpr int kCouplingSplitOn = 0x45;
constexpr int kCouplingSplitOff = 0x4D;
constexpr int kChannel1SplitOutput = 0x1B21;

constexpr RegisterValue kJoinOff[] = {
    {0x005A01, 0}, {0x005B01, 0}, {0x005C02, 0}, {0x005E02, 0}, {0x006001, 0},
};

// For a width of 3840 the two derived registers get 960 - 2 = 958 and 960 + 14 = 974.
void join_on(int width) {
    const RegisterValue join[] = {
        {0x005A01, 15}, {0x005B01, 0x81}, {0x005C02, width / 4 - 2}, {0x005E02, width / 4 + 14},
        {0x006001, 5},  {0x006101, 0xC0},
    };
    write_register_table(join, 0);
}

// Back to each channel's own buffers; the pitches go first.
void join_off(int coupling) {
    set_frame_pitch(0, g.PS_MWI_SC[0]);
    set_frame_pitch(1, g.PS_MWI_SC[1]);
    write_register_table(kJoinOff, 0);
    for (int c = 0; c < 2; ++c) {
        set_frame_read_buffers(c, g.PS_MEM_SC[c]);
        set_frame_write_buffers(c, g.PS_MEM_SC[c]);
    }
    write_C812(kClockRouting, coupling, 0);
    g.PM_SPLIT_OUTPUT = 0;
}

void joined_buffers(int x, int (&buffers)[4]) {
    // The offset is worked out in 64 bits so that multiplying by 4 bytes a pixel cannot overflow.
    // With x = 960 the first buffer becomes 0xF00 and the second 0x2400F00.
    for (int i = 0; i < 4; ++i)
        buffers[i] = static_cast<int>(kJoinedBuffers[i] + 4 * static_cast<std::int64_t>(x));
}

} // namespace

void set_frame_read_buffers(int channel, const int (&buffers)[4]) {
    // Each read register gets the buffer before the one in the write register of the same number,
    // with 3 before 0, so the two orders must change together.
    const int order[4] = {buffers[3], buffers[0], buffers[1], buffers[2]};
    for (int i = 0; i < 4; ++i)
        write_C812(kFrameReadAddress[i], order[i], channel);
}

void set_frame_write_buffers(int channel, const int (&buffers)[4]) {
    for (int i = 0; i < 4; ++i)
        write_C812(kFrameWriteAddress[i], buffers[i], channel);
}

void set_frame_pitch(int channel, int pitch) {
    write_C812(kFrameReadPitch, pitch, channel);
    write_C812(kFrameWritePitch, pitch, channel);
}

void set_joined_read_buffers(int channel, int x) {
    // A read set never starts before its buffers: a negative offset would
    // point below the first buffer, outside the memory.
    int buffers[4];
    joined_buffers(std::max(x, 0), buffers);
    set_frame_read_buffers(channel, buffers);
}

void set_joined_write_buffers(int channel, int x) {
    int buffers[4];
    joined_buffers(x, buffers);
    set_frame_write_buffers(channel, buffers);
}

void set_joined_buffers(int channel, int read_x, int write_x) {
    set_joined_read_buffers(channel, read_x);
    set_joined_write_buffers(channel, write_x);
    set_frame_pitch(channel, kJoinedPitch);
}

void Set_Dual_Input(int channel, int on, int width) {
    g.PM_DUAL_INPUT = on;
    g.PM_DUAL_WIDTH = width;
    if (g.PM_DISPLAY_MODE == kDualOutputMode)
        Dual_Mode_Dual_Input(channel, width);
    else
        Dual_Input(channel, width);
}

void Dual_Input(int, int width) {
    if (g.PM_DUAL_INPUT == 0) {
        join_off(kCouplingOneOutput);
        return;
    }
    print("Dual Input,%d\n", width);
    join_on(width);
    Reset_Dual_In_Memory();
    g.PM_SPLIT_OUTPUT = 0;
}

void Dual_Mode_Dual_Input(int channel, int width) {
    if (g.PM_DUAL_INPUT == 0) {
        join_off(kCouplingSplitOff);
        return;
    }
    print_line("Dual Mode Dual Input");
    join_on(width);
    write_C812(kClockRouting, kCouplingSplitOn, 0);
    write_C812(kOutputControl, kChannel1SplitOutput, 1);
    Reset_Dual_Mode_Dual_In_Memory_CH(channel, 0, width);
    Reset_Dual_Mode_Dual_In_Memory_CH(channel, 1, width);
    g.PM_SPLIT_OUTPUT = 1;
}

void Reset_Dual_In_Memory() {
    // Both channels read from the start of the line; only their write starts differ.
    set_joined_buffers(0, 0, 0);
    set_joined_buffers(1, 0, kOneOutputRightHalf);
}

void Reset_Dual_Mode_Dual_In_Memory(int channel, int width) {
    Reset_Dual_Mode_Dual_In_Memory_CH(channel, 0, width);
    Reset_Dual_Mode_Dual_In_Memory_CH(channel, 1, width);
}

void Reset_Dual_Mode_Dual_In_Memory_CH(int, int bank, int width) {
    if (bank == 0) {
        set_joined_buffers(0, 0, 0);
    } else if (bank == 1) {
        // A width of 3840 gives half = 1920, so channel 1 writes from pixel 1920 and reads from
        // 1917. Below a width of 6 the read start would be negative and is held at 0.
        int half = width / 2;
        set_joined_buffers(1, half - kSplitReadLead, half);
    }
}

} // namespace c812
