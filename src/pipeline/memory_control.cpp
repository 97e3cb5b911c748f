#include "pipeline/memory_control.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/register_table.h"
#include "input/input_routing.h"
#include "pipeline/noise_reduction.h"

#include <algorithm>

namespace c812 {
namespace {

// Routing of the further inputs into the input stage, on channel 0's banks.
constexpr RegisterValue kFurtherInput2[] = {
    {0x184101, 2},    {kFurtherInputSelect, 0}, {0x193701, 3},
    {0x193301, 0x20}, {0x176401, 0x62},         {0x176501, 0x9D},
    {0x175F01, 0x30}, {0x172B01, 0x0E},         {0x171601, 0x0E},
    {0x005501, 3},
};

constexpr RegisterValue kFurtherInput3[] = {
    {0x184101, 2},    {kFurtherInputSelect, 1}, {0x193701, 4},
    {0x193301, 0xC0}, {0x176401, 0x62},         {0x176501, 0x9D},
    {0x175F01, 0x38}, {0x172B01, 0x0E},         {0x171601, 0x0E},
    {0x005501, 3},
};

constexpr RegisterValue kNoFurtherInput[] = {
    {0x184101, 0}, {kFurtherInputSelect, 0},
    {0x193701, 0}, {0x193301, 0},
    {0x176401, 0}, {0x176501, 0},
    {0x175F01, 0}, {0x172B01, 0},
    {0x171601, 0}, {0x005501, 0},
};

void route_further_inputs() {
    int k = g.PM_SEL_INPUT_MAIN >= kFirstFurtherInput  ? g.PM_SEL_INPUT_MAIN
            : g.PM_SEL_INPUT_SUB >= kFirstFurtherInput ? g.PM_SEL_INPUT_SUB
                                                       : 0;
    if (k == 0)
        write_register_table(kNoFurtherInput, 0);
    else if (k == kFirstFurtherInput)
        write_register_table(kFurtherInput2, 0);
    else
        write_register_table(kFurtherInput3, 0);
}

// The channel's byte of the memory control word (layout in
// input/input_routing.h): bits 4-6 write
// (0x70) or hold (0x60) the frame memory of the deinterlacer path, bit 7
// lets a progressive picture through the noise-reduction memory.
int control_byte(int c, int own) {
    bool memory_path = noise_reduction_on(c) || g.PI_SCAN_MODE[c] != 0;
    int frame = 0;
    if (memory_path)
        frame = g.PM_FREEZE[c] == 1 ? 0x60 : 0x70;
    bool progressive_nr = noise_reduction_on(c) && g.PM_BNR[c] == 0 && g.PI_SCAN_MODE[c] == 0;
    return kChannelEnable | (std::clamp(own, 0, kFirstFurtherInput) << kPortShift) | frame |
           (progressive_nr ? 0x80 : 0);
}

} // namespace

void set_mct(int channel) {
    int c = channel_index(channel);
    int own = selected_input(c);
    route_further_inputs();
    write_C812(kInputStageSelect, own >= kFirstFurtherInput ? 4 : 0, channel);
    int t = control_byte(c, own);
    int word = read_C812(kMemoryControl, 0);
    word = c == 1 ? (word & 0x00FF) | (t << 8) : (word & 0xFF00) | t;
    write_C812(kMemoryControl, word, 0);
}

} // namespace c812
