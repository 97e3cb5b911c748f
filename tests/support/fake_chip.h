// A scripted video processor behind "/dev/C812VOD" for cases the simulated
// board cannot produce: register reads return what a test scripts, or else
// what was last written there.
#pragma once

#include "platform/devices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace c812::test {

class FakeChip : public Devices {
  public:
    // A value for a read of width bytes at (bank, reg), or nothing to read
    // the stored bytes. The value is cut to the width.
    using ReadScript = std::function<std::optional<std::uint32_t>(int bank, int reg, int width)>;
    // Runs after a write has been stored.
    using WriteHook = std::function<void(int bank, int reg, int width, std::uint32_t value)>;

    ReadScript on_read;
    WriteHook on_write;

    std::uint32_t stored(int bank, int reg, int width = 1) const;
    void store(int bank, int reg, int width, std::uint32_t value);

    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int close(int fd) override;

  private:
    static std::size_t index(int bank, int reg) {
        return static_cast<std::size_t>((bank & 0xFF) * 256 + (reg & 0xFF));
    }

    std::array<std::uint8_t, 256 * 256> bytes_{};
    int bank_ = 0;
    int fd_ = -1;
};

} // namespace c812::test
