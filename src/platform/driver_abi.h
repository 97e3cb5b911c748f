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

// The host GPIO driver's node lies in the board's "/home" directory.
inline constexpr const char* kGpioNodeName = "C81X_GPIO_Driver";
inline constexpr unsigned long kGpioConfigure = 0xB0;
inline constexpr unsigned long kGpioWrite = 0xB2;

enum : std::uint8_t { kGpioModeOutput = 1 };

// One host GPIO line request; unused bytes are zero.
struct C81X_GPIO_Request {
    std::uint8_t line;
    std::uint8_t zero;
    std::uint8_t mode;
    std::uint8_t value;
    std::uint8_t option;
    std::uint8_t reserved[3];
};

static_assert(sizeof(C81X_GPIO_Request) == 8, "host GPIO record is 8 bytes");
static_assert(offsetof(C81X_GPIO_Request, mode) == 2);
static_assert(offsetof(C81X_GPIO_Request, value) == 3);
static_assert(offsetof(C81X_GPIO_Request, option) == 4);

} // namespace c812
