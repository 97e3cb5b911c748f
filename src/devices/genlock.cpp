#include "devices/genlock.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "devices/clock_mux.h"
#include "devices/gpio.h"

#include <cstdint>
#include <span>

namespace c812 {
namespace {

// Board strap: high on boards with the multi-sync genlock circuit.
constexpr PinMask kStrap = pin_mask(20);
// External genlock line on boards without the circuit: high = genlock off.
constexpr PinMask kGenlockLine = pin_mask(38);

constexpr std::int64_t kSettleUs = 10000;

// One register step: bits set, bits kept (read, combine, write), or a value
// written outright.
enum class Op { set_bits, keep_bits, assign };

struct Step {
    int word;
    int channel;
    Op op;
    int value;
};

// The bit operations read the register just before writing it, so a later step on the same
// register builds on an earlier one. Reordering a table can therefore change the result.
void run(std::span<const Step> steps) {
    for (const Step& s : steps) {
        int value = s.value;
        if (s.op == Op::set_bits)
            value |= read_C812(s.word, s.channel);
        else if (s.op == Op::keep_bits)
            value &= read_C812(s.word, s.channel);
        write_C812(s.word, value, s.channel);
    }
}

constexpr Step kSyncHandlingOn[] = {
    {kOutputSyncMode, 0, Op::set_bits, 0x02},
    {kOutputSyncMode, 1, Op::set_bits, 0x02},
};

constexpr Step kLineOnChip[] = {
    {kClockRouting, 0, Op::keep_bits, 0xF7},
    {kGenlockLineControl, 0, Op::set_bits, 0x10},
};

constexpr Step kLineOnOutput2[] = {
    {kOutputControl, 1, Op::set_bits, 0x1800},
};

constexpr Step kCircuitOn[] = {
    {kOutputControl, 0, Op::set_bits, 0x0002},   {kOutputControl, 0, Op::set_bits, 0x0300},
    {kGenlockPulse, 0, Op::set_bits, 0x01},      {kOutputSyncMode, 0, Op::set_bits, 0x02},
    {kOutputVSync, 0, Op::set_bits, 0x80},       {kGenlockDelay, 0, Op::assign, 3},
    {kOutputVTotal, 0, Op::assign, 0x3FFF},      {kOutputVTotal, 1, Op::assign, 0x3FFF},
    {kOutputSyncMode, 1, Op::set_bits, 0x01},    {kOutputSyncMode, 1, Op::set_bits, 0x02},
    {kOutputControl, 1, Op::set_bits, 0x0800},   {kOutputControl, 1, Op::set_bits, 0x1000},
    {kInputSyncControl, 1, Op::keep_bits, 0xFC}, {kInputSyncControl, 1, Op::set_bits, 0x02},
    {kInputSyncSelect, 1, Op::assign, 3},
};

// The mask covers the whole 2-byte register: its upper byte is cleared too.
constexpr Step kCircuitOffOutput1[] = {
    {kOutputControl, 0, Op::keep_bits, 0x00FD},
    {kGenlockPulse, 0, Op::keep_bits, 0xFE},
    {kOutputVSync, 0, Op::keep_bits, 0x7F},
    {kGenlockDelay, 0, Op::assign, 0},
};

constexpr Step kCircuitOffOutput2[] = {
    {kOutputSyncMode, 1, Op::keep_bits, 0xFE},
    {kOutputControl, 1, Op::keep_bits, 0xF7FF},
    {kInputSyncControl, 1, Op::keep_bits, 0xFD},
    {kInputSyncSelect, 1, Op::assign, 0x8000},
};

void genlock_on() {
    if (g.GENLOCK_Type == 1) {
        run(kCircuitOn);
    } else {
        C812A_GPIO_Set_Type(kGpioOutput, kGenlockLine);
        C812A_GPIO_ResetBits(kGenlockLine);
        run(kLineOnChip);
        run(kSyncHandlingOn);
        run(kLineOnOutput2);
    }
    // The multiplexer moves to the genlock clock only after the registers or the external line are
    // set up.
    ADG794_Select_Genlock_POCLK();
}

// What switching on changed in the sync handling stays as it is.
void genlock_off() {
    if (g.GENLOCK_Type == 1) {
        run(kCircuitOffOutput1);
        write_C812(kOutputVTotal, g.PS_PANEL_VS_CYCL - 2, 0);
        write_C812(kOutputVTotal, g.P2_PANEL_VS_CYCL - 2, 1);
        run(kCircuitOffOutput2);
    } else {
        C812A_GPIO_SetBits(kGenlockLine);
    }
    ADG794_Select_Internal_POCLK();
}

} // namespace

void genlock_GPIO_Init() {
    // The line stays an input until the strap is read, and for good on boards with the circuit,
    // since just the other branch makes it an output.
    C812A_GPIO_Set_Type(kGpioInput, kGenlockLine);
    g.GENLOCK_Type = 0;
    run(kSyncHandlingOn);
    C812A_GPIO_Set_Type(kGpioInput, kStrap);
    C812A_GPIO_Set_Pulldown(kStrap);
    if (C812A_GPIO_ReadInputDataBit(kStrap) == 1) {
        g.GENLOCK_Type = 1;
        g.os.clock->sleep_us(kSettleUs);
        print_line("GENLOCK_MULT_SYNC");
        return;
    }
    g.GENLOCK_Type = 0;
    C812A_GPIO_Set_Type(kGpioOutput, kGenlockLine);
    // High means off, so boards without the circuit start with genlock disabled.
    C812A_GPIO_SetBits(kGenlockLine);
    g.os.clock->sleep_us(kSettleUs);
    print_line("GENLOCK_NO_MULT_SYNC");
}

void set_Genlock(int on) {
    if (on != 0)
        genlock_on();
    else
        genlock_off();
}

} // namespace c812
