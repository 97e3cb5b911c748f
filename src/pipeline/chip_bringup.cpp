#include "pipeline/chip_bringup.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/param_store.h"
#include "core/print.h"
#include "core/register_table.h"
#include "devices/clock_mux.h"
#include "devices/clock_synthesizer.h"
#include "devices/genlock.h"
#include "devices/gpio.h"
#include "devices/lvds.h"
#include "input/dual_input.h"
#include "pipeline/deinterlacer.h"

#include <array>

namespace c812 {
namespace {

constexpr RegisterValue kChannelFixedRegisters[] = {
    {0x011801, 0x20},
    {kFrameDelay, 0x30},
    {0x050801, 0x10},
    {0x055701, 0x01},
    {kNoSignalControl, 0x80},
    {kContrastR, 0x200},
    {kContrastG, 0x200},
    {kContrastB, 0x200},
    {0x074301, 0x02},
    // BT.709 RGB to YCbCr, rows Y, Cb, Cr, coefficients x 32768.
    {0x073102, 0x1B36},
    {0x073302, 0x5B8C},
    {0x073502, 0x093E},
    {0x073702, 0xF155},
    {0x073902, 0xCEAB},
    {0x073B02, 0x4000},
    {0x073D02, 0x4000},
    {0x073F02, 0xC5DD},
    {0x074102, 0xFA23},
    {kGainU, 0x200},
    {kGainY, 0x200},
    {kGainV, 0x200},
    {0x072E01, 0},
    {0x072F01, 4},
    {0x073001, 8},
    {0x054E01, 0},
    {0x054F01, 0},
    {0x055001, 0},
    {0x055101, 0xFF},
    {0x055201, 0xFF},
    {0x055301, 0xFF},
    {0x055401, 0xFF},
    {0x055501, 0xFF},
    {0x055601, 0xFF},
    {kSharpnessHLevel, 0x00},
    {0x041201, 0xC5},
    {0x041301, 0xC8},
    {kSharpnessHTaps[0], 0x32},
    {kSharpnessHTaps[1], 0x37},
    {kSharpnessHTaps[2], 0x3A},
    {kSharpnessHTaps[3], 0x3D},
    {kSharpnessVLevel, 0x00},
    {0x041B01, 0xC5},
    {0x041C01, 0xC8},
    {kSharpnessVTaps[0], 0x32},
    {kSharpnessVTaps[1], 0x37},
    {kSharpnessVTaps[2], 0x3A},
    {kSharpnessVTaps[3], 0x3D},
    {0x090A02, 0x0FFF},
    {0x090D02, 0x40},
    {0x091102, 0x10},
    {kMotionFilterEnable, 0x1F},
    {0x091601, 1},
    {0x091701, 1},
    {0x091801, 2},
    {0x091901, 8},
    {0x091A01, 8},
    {0x091B01, 8},
    {0x091C01, 0x10},
    {0x091D01, 0x18},
    {0x091E01, 8},
    {0x091F01, 8},
    {0x092001, 0x10},
    {0x092101, 0x18},
    {0x092201, 0},
    {0x092301, 1},
    {kColorProcessing, 0},
    {0x097601, 0x40},
    {0x097701, 0},
    {0x097801, 8},
    {0x097901, 0},
    {0x097A01, 0},
    {0x097B01, 0},
    {0x097C01, 0},
    {0x097D01, 0},
    {kRateMeasureControl, 0x83},
};

// Global registers, written once on channel 0 addressing; bank 0x0F is the
// second channel's copy of bank 0x04.
constexpr RegisterValue kGlobalFixedRegisters[] = {
    {0x183101, 0x8F},
    {0x181301, 0xCB},
    {0x181A01, 0x0A},
    {0x183201, 0xCF},
    {0x183401, 0x1F},
    {0x183501, 0x09},
    {0x185001, 0x89},
    {0x185102, 0x8C00},
    {0x185601, 0xE5},
    {0x185C01, 0x04},
    {0x185D01, 0x0A},
    {0x186701, 0x11},
    {0x193801, 7},
    {0x193901, 0},
    {0x193A01, 4},
    {0x193B01, 8},
    {0x193C01, 0},
    {0x193D01, 4},
    {0x193E01, 8},
    {0x193F01, 0},
    {0x194001, 4},
    {0x194101, 8},
    {kAlphaOutside, 0x40},
    {kAlphaChannel0, 0x40},
    {kAlphaChannel1, 0x4000},
    {kAlphaOverlap, 0x4000},
    {0x004801, 0x45},
    {0x043C01, 8},
    {0x0F3C01, 8},
};

constexpr int kLutLoadEnable = 0x4040;

// Clears the two control registers that kDdr3Start raises again, so the timing values are written
// while both are at zero.
constexpr RegisterValue kDdr3Stop[] = {
    {0x000601, 0},
    {0x000301, 0},
};

constexpr RegisterValue kDdr3Timing[] = {
    {0x190801, 0x02},       {0x190903, 0xAE},   {0x190C01, 0x11}, {0x190D01, 0x15},
    {0x191101, 0x0E},       {0x191201, 0x0E},   {0x191301, 0x11}, {0x191401, 0x11},
    {0x191501, 0x16},       {0x191601, 0x16},   {0x191701, 0x19}, {0x191801, 0x19},
    {0x191901, 0x1D},       {0x191A01, 0x1D},   {0x191B01, 0x21}, {0x191C01, 0x21},
    {0x191D01, 0x26},       {0x191E01, 0x26},   {0x191F01, 0x29}, {0x192001, 0x29},
    {0x192101, 0x24},       {0x192201, 0x24},   {0x192301, 0x27}, {0x192401, 0x27},
    {0x192501, 0x2B},       {0x192601, 0x2B},   {0x192701, 0x2E}, {0x192801, 0x2E},
    {0x192904, 0x77777777}, {0x192D02, 0x5555}, {0x192F01, 0},    {0x193002, 0},
};

// Each step of the start sequence is given time to settle before the next.
constexpr RegisterValue kDdr3Start[] = {
    {0x000301, 0x80}, {0x000301, 0xE0}, {0x191001, 0x04}, {0x000301, 0xF8}, {0x000601, 0x41},
};
constexpr int kDdr3StepPauseUs = 10000;

// Deinterlacer, motion, noise-reduction and rotation buffers of channel c;
// the first register of each field-buffer pair is one line ahead of the second.
void set_field_frame_memory(int c) {
    const int* ip = g.PS_MEM_IP[c];
    const int* tnr = g.PS_MEM_TNR[c];
    const int* rt = g.PS_MEM_RT[c];
    const int line = g.PS_MWI_IP[c] * 512;
    const std::array<RegisterValue, 24> layout{{
        {0x0B2A04, ip[0]},
        {0x0B2E04, ip[1]},
        {0x0B3204, ip[2]},
        {kFieldMemory[0], ip[0] + line},
        {kFieldMemory[1], ip[0]},
        {kFieldMemory[2], ip[1] + line},
        {kFieldMemory[3], ip[1]},
        {0x0B4604, ip[2] + line},
        {0x0B4A04, ip[2]},
        {0x0B4F04, g.PS_MEM_MV[c][0]},
        {0x0B4E01, ((g.PS_MWI_MV[c] * 32) & 0xFF) | (g.PS_MWI_IP[c] & 0x1F)},
        {0x0B5404, tnr[0]},
        {0x0B5804, tnr[1]},
        {0x0B5301, ((g.PS_MWI_TNR[c] & 7) * 16) | 1},
        {kRotationInput[0], rt[0]},
        {kRotationInput[1], rt[1]},
        {kRotationInput[2], rt[2]},
        {kRotationInput[3], rt[3]},
        {kRotationOutput[0], rt[0]},
        {kRotationOutput[1], rt[1]},
        {kRotationOutput[2], rt[2]},
        {kRotationOutput[3], rt[3]},
        {kRotationInputPitch, g.PS_MWI_RT[c]},
        {kRotationOutputPitch, g.PS_MWI_RT[c]},
    }};
    write_register_table(layout, c);
}

} // namespace

// Reading and writing get the same buffers and the same pitch; if the two sides differed, frames
// would be read from places where they were not written.
void set_scaler_frame_memory(int c) {
    const int ch = channel_index(c);
    set_frame_read_buffers(c, g.PS_MEM_SC[ch]);
    set_frame_write_buffers(c, g.PS_MEM_SC[ch]);
    set_frame_pitch(c, g.PS_MWI_SC[ch]);
}

void cvr_hwinit3() {
    C812A_GPIO_Set_Type(kGpioOutput, pin_mask(20)); // the genlock strap, read later
    LVDS_IO_Init();
    InitICS307M();
    ADG794_IO_Init();
    genlock_GPIO_Init();
}

void set_fix_reg() {
    print_line("Set fix reg.\r");
    for (int c = 0; c < 2; ++c) {
        set_scaler_frame_memory(c);
        set_field_frame_memory(c);
        write_register_table(kChannelFixedRegisters, c);
    }
    write_register_table(kGlobalFixedRegisters, 0);
    write_C812(kMemoryControl, kLutLoadEnable, 0);
    set_ip_lut_L7_EP23(0);
    set_ip_lut_L7_EP23(1);
    write_C812(kMemoryControl, 0, 0);
    print_line("Set fix reg done.\r");
}

void set_ddr3if() {
    print("set_ddr3if():Start...");
    write_register_table(kDdr3Stop, 0);
    write_register_table(kDdr3Timing, 0);
    // Five steps with a pause of 10 ms each make this call take at least 50 ms.
    for (const RegisterValue& step : kDdr3Start) {
        write_C812(step.word, step.value, 0);
        g.os.clock->sleep_us(kDdr3StepPauseUs);
    }
    print_line("Done");
}

// Until an input is measured, a zero PI_SCAN_MODE makes the deinterlacer treat it as progressive
// and a zero PI_ACT_HW as narrow. PI_ASP is the exception that does not start at zero.
void set_frontend() {
    for (int c = 0; c < 2; ++c) {
        g.PI_VTOTAL[c] = g.PI_HTOTAL[c] = 0;
        g.PI_RGFH[c] = g.PI_RGFV[c] = 0;
        g.PI_ACT_HST[c] = g.PI_ACT_HW[c] = g.PI_ACT_VST[c] = g.PI_ACT_VW[c] = 0;
        g.PI_SCAN_MODE[c] = g.PI_IFORMAT[c] = g.PI_COLOR_SPEC[c] = g.PI_SF24[c] = 0;
        g.PI_ASP[c] = 1000000;
    }
}

} // namespace c812
