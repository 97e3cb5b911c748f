// Fixed register settings kept as data: a run of (register address word,
// value) pairs in the order the chip expects them, written by one helper.
#pragma once

#include <span>

namespace c812 {

struct RegisterValue {
    int word;
    int value;
};

// Writes the entries in order on the channel's copy of their banks.
void write_register_table(std::span<const RegisterValue> table, int channel);

} // namespace c812
