#include "sim/register_space.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace c812::sim {

std::uint32_t RegisterFile::word(int bank, int reg, int width) const {
    std::uint32_t value = 0;
    // Bytes 0x98, 0x08 give 0x0898; a width above 4 reads four bytes.
    for (int i = 0; i < width && i < 4; ++i)
        value |= static_cast<std::uint32_t>(get(bank, reg + i)) << (8 * i);
    return value;
}

namespace {

std::string register_name(int bank, int reg) {
    char name[32];
    std::snprintf(name, sizeof name, "bank 0x%02X register 0x%02X", bank & 0xFF, reg & 0xFF);
    return name;
}

} // namespace

void RegisterRoutes::route(int bank, int reg, RegisterBehaviour& behaviour) {
    RegisterBehaviour*& slot = table_[index(bank, reg)];
    if (slot != nullptr)
        throw std::logic_error(register_name(bank, reg) + " is routed twice");
    slot = &behaviour;
}

RegisterBehaviour& RegisterRoutes::chain(int bank, int reg, RegisterBehaviour& behaviour) {
    RegisterBehaviour*& slot = table_[index(bank, reg)];
    if (slot == nullptr)
        throw std::logic_error(register_name(bank, reg) + " has no route to stand in front of");
    RegisterBehaviour& displaced = *slot;
    slot = &behaviour;
    return displaced;
}

void RegisterRoutes::route(int bank, int reg, int width, RegisterBehaviour& behaviour) {
    for (int i = 0; i < width; ++i)
        route(bank, reg + i, behaviour);
}

} // namespace c812::sim
