// Logo picture in chip memory.
#pragma once

#include "core/module_state.h"

#include <cstdint>

namespace c812 {

void Set_Logo_Address(std::uint32_t address);
std::uint32_t Get_Logo_Address();

} // namespace c812
