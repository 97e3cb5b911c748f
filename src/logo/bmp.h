// Logo picture in chip memory.
#pragma once

#include <cstdint>

namespace c812 {

struct LogoState {
    std::uint32_t memOffsetAddress;
};

inline constexpr std::uint32_t kLogoAddress = 0xE000000;

void Set_Logo_Address(std::uint32_t address);
std::uint32_t Get_Logo_Address();

} // namespace c812
