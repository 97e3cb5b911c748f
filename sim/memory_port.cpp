/*
 * Gives byte access to DDR through one data register, with a write pointer and a read pointer that
 * move independently. A write pointer follows its address registers directly; the read pointer is
 * loaded only by a start command.
 */
#include "sim/memory_port.h"

namespace c812::sim {
namespace {

constexpr int kBank = 0x00;
constexpr int kReadStart = 0x22;
constexpr int kWriteStart = 0x26;
constexpr int kAddressWidth = 4;
constexpr int kData = 0x2A;
constexpr int kReadControl = 0x2B;
constexpr std::uint8_t kStartRead = 0x01;
constexpr std::uint8_t kPreparing = 0x08;
// Reads of the control register that see the preparation bit after a start.
constexpr int kPreparingReads = 2;

} // namespace

void MemoryPort::attach(RegisterRoutes& routes) {
    // The read start address is not routed: writing it has no effect until a start command fetches
    // it.
    routes.route(kBank, kWriteStart, kAddressWidth, *this);
    routes.route(kBank, kData, *this);
    routes.route(kBank, kReadControl, *this);
}

std::uint8_t MemoryPort::read(int, int reg, std::uint8_t stored) {
    if (reg == kData) {
        // The pointer moves before the access, so after a start at 0x100 the first byte returned
        // is the one at 0x101.
        read_pointer_ = (read_pointer_ + 1) & DdrMemory::kAddressMask;
        return ddr_.read(read_pointer_);
    }
    if (reg == kReadControl) {
        // Preparation is measured in reads, not time: after a start, two reads of this register
        // show the bit and the third shows it clear.
        bool preparing = preparing_reads_ > 0;
        if (preparing)
            --preparing_reads_;
        return static_cast<std::uint8_t>((stored & ~kPreparing) | (preparing ? kPreparing : 0));
    }
    return stored;
}

void MemoryPort::written(int, int reg, std::uint8_t value) {
    if (reg >= kWriteStart && reg < kWriteStart + kAddressWidth) {
        // Each of the four address bytes reloads the pointer from the whole word, so they may come
        // in any order, but data should follow the last.
        write_pointer_ =
            registers_.word(kBank, kWriteStart, kAddressWidth) & DdrMemory::kAddressMask;
    } else if (reg == kData) {
        ddr_.write(write_pointer_, value);
        write_pointer_ = (write_pointer_ + 1) & DdrMemory::kAddressMask;
    } else if (reg == kReadControl) {
        if (value & kStartRead) {
            read_pointer_ =
                registers_.word(kBank, kReadStart, kAddressWidth) & DdrMemory::kAddressMask;
            preparing_reads_ = kPreparingReads;
        } else {
            // A write without the start bit ends the preparation and leaves the read pointer in
            // place.
            preparing_reads_ = 0;
        }
    }
}

} // namespace c812::sim
