/*
 * Passes the table's pairs to write_C812 one by one; an empty table writes nothing.
 */
#include "core/register_table.h"

#include "core/chip_access.h"

namespace c812 {

void write_register_table(std::span<const RegisterValue> table, int channel) {
    for (const RegisterValue& entry : table)
        write_C812(entry.word, entry.value, channel);
}

} // namespace c812
