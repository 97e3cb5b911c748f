/*
 * Plays the chip's device driver in memory: open hands out one fixed descriptor, and ioctl moves
 * register values of one to four bytes, lowest byte first, to and from a byte store divided into
 * banks. Writing register 0 selects the bank for later requests. The on_write and on_read hooks
 * let a test watch writes and script reads. Refused calls return -1 and set errno, as system calls
 * do.
 */
#include "support/fake_chip.h"

#include "platform/driver_abi.h"

#include <cerrno>
#include <string_view>

namespace c812::test {
namespace {

constexpr int kFakeFd = 40;

std::uint32_t width_mask(int width) {
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

} // namespace

std::uint32_t FakeChip::stored(int bank, int reg, int width) const {
    std::uint32_t value = 0;
    for (int i = 0; i < width && i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes_[index(bank, reg + i)]) << (8 * i);
    return value;
}

void FakeChip::store(int bank, int reg, int width, std::uint32_t value) {
    for (int i = 0; i < width && i < 4; ++i)
        bytes_[index(bank, reg + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

int FakeChip::open(const char* path, int) {
    if (path == nullptr || std::string_view(path) != kChipDevicePath) {
        errno = ENOENT;
        return -1;
    }
    fd_ = kFakeFd;
    return fd_;
}

int FakeChip::close(int fd) {
    // The second test matters while closed, when fd_ is -1 and a descriptor of -1 would match it.
    if (fd != fd_ || fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    fd_ = -1;
    return 0;
}

int FakeChip::ioctl(int fd, unsigned long request, void* arg) {
    if (fd != fd_ || fd_ < 0 || request != kChipRequest || arg == nullptr) {
        errno = EINVAL;
        return -1;
    }
    auto& r = *static_cast<C81x_VIOC_Request*>(arg);
    if (r.data == nullptr || r.width < 1 || r.width > 4) {
        errno = EINVAL;
        return -1;
    }
    auto* data = static_cast<std::uint8_t*>(r.data);
    if (r.direction == kChipWrite) {
        std::uint32_t value = 0;
        for (int i = 0; i < r.width; ++i)
            value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
        // A bank change returns early, so it is neither stored nor passed to on_write.
        if (r.reg == 0x00) {
            bank_ = static_cast<int>(value & 0xFF);
            return 0;
        }
        // Stored before the hook runs, so on_write sees the new contents and may replace them.
        store(bank_, r.reg, r.width, value);
        if (on_write)
            on_write(bank_, r.reg, r.width, value);
        return 0;
    }
    std::optional<std::uint32_t> scripted;
    if (on_read)
        scripted = on_read(bank_, r.reg, r.width);
    std::uint32_t value =
        scripted ? *scripted & width_mask(r.width) : stored(bank_, r.reg, r.width);
    for (int i = 0; i < r.width; ++i)
        data[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return 0;
}

} // namespace c812::test
