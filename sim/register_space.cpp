/*
 * Assembles multi-byte register values and fills the routing table.
 */
#include "sim/register_space.h"

namespace c812::sim {

std::uint32_t RegisterFile::word(int bank, int reg, int width) const {
    std::uint32_t value = 0;
    // Bytes 0x98, 0x08 give 0x0898; a width above 4 reads four bytes.
    for (int i = 0; i < width && i < 4; ++i)
        value |= static_cast<std::uint32_t>(get(bank, reg + i)) << (8 * i);
    return value;
}

void RegisterRoutes::route(int bank, int reg, RegisterBehaviour& behaviour) {
    // A later route replaces an earlier one. The behaviour must outlive the table's pointer.
    table_[(bank & 0xFF) * kRegistersPerBank + (reg & 0xFF)] = &behaviour;
}

void RegisterRoutes::route(int bank, int reg, int width, RegisterBehaviour& behaviour) {
    for (int i = 0; i < width; ++i)
        route(bank, reg + i, behaviour);
}

} // namespace c812::sim
