// Access to the video processor's registers through its kernel driver, with
// the cache of the selected bank. Every chip access of the program passes here.
#pragma once

#include <cstdint>

namespace c812 {

struct ChipAccessState {
    int C81x_fd = -1;
    std::uint8_t C81x_Bank_Backup;
};

// Values of kUpdateControl: register writes between the begin and the end
// word take effect together.
inline constexpr int kUpdateGroupBegin = 0x4924;
inline constexpr int kUpdateGroupEnd = 0x1D49;

// Bank number that performs no bank selection.
inline constexpr int kUnbanked = 0x30;

// False once the device could not be opened or a request failed: every
// register then reads 0 and every write does nothing.
bool chip_device_open();

void Set_C81x_Bank_Backup(int bank);
int C81x_VIOC_Reg_Read(int bank, int reg, int width);
int C81x_VIOC_Reg_Write(int bank, int reg, int width, int value);

// word = 0xBBRRWW: bank, register, width in bytes; channel 1 adds 11 to the bank.
int read_C812(int word, int channel);
int write_C812(int word, int value, int channel);

// Read-modify-write of some bits: (value & and_mask) | or_bits; the result of the write.
int modify_C812(int word, int channel, int and_mask, int or_bits);

// Bounded poll of a status register: reads it until (value & mask) == expected
// or max_polls reads have failed, sleeping interval_us on the program's clock
// between reads. Returns true when the bits matched.
bool poll_C812(int word, int channel, int mask, int expected, int max_polls,
               std::int64_t interval_us);

} // namespace c812
