#include "sim/ddr_memory.h"

#include <algorithm>

namespace c812::sim {
namespace {

// A page that gathers more deferred writes than this, untouched, takes them
// in at once, so that memory stays bounded on a board that recaptures often.
constexpr std::size_t kMaxDeferredPerPage = 8;

} // namespace

std::uint8_t* DdrMemory::allocated(Slot& slot) const {
    if (slot.bytes.empty()) {
        slot.bytes.assign(kPageSize, 0);
        ++pages_in_use_;
    }
    return slot.bytes.data();
}

void DdrMemory::take_deferred(std::uint32_t index) const {
    Slot& slot = slots_[index];
    allocated(slot);
    for (const auto& write : slot.deferred)
        write->fill(index << kPageBits, slot.bytes);
    slot.deferred.clear();
}

std::uint8_t* DdrMemory::for_write(std::uint32_t index) {
    settled(index);
    return allocated(slots_[index]);
}

std::uint8_t DdrMemory::read(std::uint32_t address) const {
    address &= kAddressMask;
    const std::uint8_t* page = settled(address >> kPageBits);
    return page == nullptr ? 0 : page[address & (kPageSize - 1)];
}

void DdrMemory::write(std::uint32_t address, std::uint8_t value) {
    address &= kAddressMask;
    for_write(address >> kPageBits)[address & (kPageSize - 1)] = value;
}

// Spans are copied a page at a time: pictures and plane fills move megabytes.
std::vector<std::uint8_t> DdrMemory::read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const std::uint32_t at = (address + static_cast<std::uint32_t>(done)) & kAddressMask;
        const std::size_t offset = at & (kPageSize - 1);
        const std::size_t n = std::min<std::size_t>(count - done, kPageSize - offset);
        if (const std::uint8_t* page = settled(at >> kPageBits))
            std::copy_n(page + offset, n, bytes.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    return bytes;
}

void DdrMemory::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint32_t at = (address + static_cast<std::uint32_t>(done)) & kAddressMask;
        const std::size_t offset = at & (kPageSize - 1);
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, kPageSize - offset);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n,
                    for_write(at >> kPageBits) + offset);
        done += n;
    }
}

void DdrMemory::defer(std::shared_ptr<const DeferredWrite> write, std::span<const Extent> extents) {
    for (const Extent& e : extents) {
        if (e.size == 0)
            continue;
        const std::uint32_t first = (e.address & kAddressMask) >> kPageBits;
        const std::uint32_t last_byte = (e.address & kAddressMask) + std::min(e.size, kSize) - 1;
        const std::uint32_t last = last_byte >> kPageBits; // past kPages when it wraps
        for (std::uint32_t p = first; p <= last; ++p) {
            const std::uint32_t index = p % kPages;
            auto& deferred = slots_[index].deferred;
            // Extents of one write share pages (lines of a frame).
            if (!deferred.empty() && deferred.back() == write)
                continue;
            if (deferred.size() >= kMaxDeferredPerPage)
                settled(index);
            deferred.push_back(write);
        }
    }
}

} // namespace c812::sim
