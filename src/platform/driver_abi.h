// Request records of the board's kernel drivers, laid out as the drivers
// receive them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace c812 {

inline constexpr const char* kChipDevicePath = "/dev/C812VOD";
inline constexpr unsigned long kChipRequest = 257;

enum : std::uint8_t { kChipRead = 0, kChipWrite = 1 };

// One register transfer in the selected bank; bank selection is a write of
// register 0x00 whose data points at the one-byte bank number.
struct C81x_VIOC_Request {
    std::uint8_t reg;
    void* data;
    std::int32_t width;
    std::uint8_t direction;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(C81x_VIOC_Request) == 16, "driver record is 16 bytes on the board");
static_assert(offsetof(C81x_VIOC_Request, data) == 4);
static_assert(offsetof(C81x_VIOC_Request, width) == 8);
static_assert(offsetof(C81x_VIOC_Request, direction) == 12);
#endif

} // namespace c812
