#include "logo/bmp.h"

#include "core/globals.h"

namespace c812 {

void Set_Logo_Address(std::uint32_t address) {
    g.memOffsetAddress = address;
}

std::uint32_t Get_Logo_Address() {
    return g.memOffsetAddress;
}

} // namespace c812
