#include "input/input_routing.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/param_store.h"

namespace c812 {

int routed_input(int channel) {
    int word = read_C812(kMemoryControl, 0);
    int t = (channel_index(channel) == 1 ? word >> 8 : word) & 0xFF;
    if ((t & kChannelEnable) != kChannelEnable)
        return -1;
    int port = (t >> kPortShift) & kPortBits;
    if (port < kFirstFurtherInput)
        return port;
    return kFirstFurtherInput + (read_C812(kFurtherInputSelect, 0) & 0x01);
}

} // namespace c812
