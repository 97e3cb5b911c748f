#include "sim/ddr_memory.h"

#include <algorithm>

namespace c812::sim {
namespace {

// A page that gathers more deferred writes than this, untouched, takes them
// in at once, so that memory stays bounded on a board that recaptures often.
constexpr std::size_t kMaxDeferredPerPage = 8;

} // namespace

std::vector<DdrMemory::Interval> DdrMemory::footprint_of(std::span<const Extent> extents) {
    std::vector<Interval> parts;
    for (const Extent& e : extents) {
        const std::uint32_t from = e.address & kAddressMask;
        // The sum is 64-bit and the size is capped at the whole memory, so an extent wraps at most
        // once: 0x200 bytes at 0x0FFFFF00 become [0x0FFFFF00, 0x10000000) and [0, 0x100).
        const std::uint64_t to = std::uint64_t{from} + std::min(e.size, kSize);
        if (to <= kSize) {
            parts.push_back({from, static_cast<std::uint32_t>(to)});
        } else {
            parts.push_back({from, kSize});
            parts.push_back({0, static_cast<std::uint32_t>(to - kSize)});
        }
    }
    // Empty intervals must go, because defer computes i.to - 1, which would underflow for [0, 0).
    std::erase_if(parts, [](const Interval& i) { return i.from == i.to; });
    std::sort(parts.begin(), parts.end(),
              [](const Interval& a, const Interval& b) { return a.from < b.from; });
    std::vector<Interval> merged;
    for (const Interval& i : parts) {
        // Intervals that merely touch are joined too. The within test relies on this, as it looks
        // for a single outer interval around each inner one.
        if (!merged.empty() && i.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, i.to);
        else
            merged.push_back(i);
    }
    return merged;
}

bool DdrMemory::within(const std::vector<Interval>& inner, const std::vector<Interval>& outer) {
    auto o = outer.begin();
    for (const Interval& i : inner) {
        // Both lists are sorted, so an outer interval that ends too early for this inner one is of
        // no use to later ones either.
        while (o != outer.end() && o->to < i.to)
            ++o;
        if (o == outer.end() || o->from > i.from)
            return false;
    }
    return true;
}

std::uint8_t* DdrMemory::allocated(Slot& slot) const {
    if (slot.bytes.empty()) {
        // Pages start as zeros, matching what unwritten memory reads as, and are counted once
        // because they are not released again.
        slot.bytes.assign(kPageSize, 0);
        ++pages_in_use_;
    }
    return slot.bytes.data();
}

void DdrMemory::take_deferred(std::uint32_t index) const {
    Slot& slot = slots_[index];
    allocated(slot);
    // Queue order matters: where writes overlap, the newest has to be applied last.
    for (const auto& pending : slot.deferred)
        pending->write->fill(index << kPageBits, slot.bytes);
    slot.deferred.clear();
}

std::uint8_t* DdrMemory::for_write(std::uint32_t index) {
    // Settling comes first; a deferred write left in the queue would later overwrite the newer
    // bytes the caller is about to store.
    settled(index);
    return allocated(slots_[index]);
}

std::uint8_t DdrMemory::read(std::uint32_t address) const {
    address &= kAddressMask;
    const std::uint8_t* page = settled(address >> kPageBits);
    return page == nullptr ? 0 : page[address & (kPageSize - 1)];
}

void DdrMemory::write(std::uint32_t address, std::uint8_t value) {
    ++changes_;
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
        // A page that holds nothing is skipped, as the result is already zero there.
        if (const std::uint8_t* page = settled(at >> kPageBits))
            std::copy_n(page + offset, n, bytes.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    return bytes;
}

void DdrMemory::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    ++changes_;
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
    ++changes_;
    auto pending =
        std::make_shared<const Pending>(Pending{std::move(write), footprint_of(extents)});
    // An older write that this one overwrites entirely is dropped from every
    // page (its pages are among this one's): only the newer can show.
    std::vector<std::pair<const Pending*, bool>> judged;
    auto overwritten = [&](const std::shared_ptr<const Pending>& older) {
        for (const auto& [p, covered] : judged)
            if (p == older.get())
                return covered;
        const bool covered = within(older->footprint, pending->footprint);
        judged.emplace_back(older.get(), covered);
        return covered;
    };
    for (const Interval& i : pending->footprint) {
        for (std::uint32_t index = i.from >> kPageBits; index <= (i.to - 1) >> kPageBits; ++index) {
            auto& deferred = slots_[index].deferred;
            if (!deferred.empty() && deferred.back() == pending)
                continue; // neighbouring intervals share the page
            std::erase_if(deferred, overwritten);
            if (deferred.size() >= kMaxDeferredPerPage)
                settled(index);
            deferred.push_back(pending);
        }
    }
}

} // namespace c812::sim
