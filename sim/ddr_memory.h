// The chip's external DDR memory: 256 MiB, held sparsely. Unwritten bytes
// read as 0; addresses wrap at 256 MiB.
//
// A block that writes a large picture at one moment (the frame capture) may
// defer it instead: the memory then holds those bytes from that moment on,
// but a page of them is computed only when something first reads or writes
// that page, so a frame of which one line is read costs one page.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace c812::sim {

// Bytes written at one moment and computed on demand.
class DeferredWrite {
  public:
    virtual ~DeferredWrite() = default;
    // Writes its bytes that fall into the bytes of memory starting at address
    // (which never wraps within the span) and leaves the others as they are.
    virtual void fill(std::uint32_t address, std::span<std::uint8_t> bytes) const = 0;
};

class DdrMemory {
  public:
    static constexpr std::uint32_t kSize = 1u << 28;
    static constexpr std::uint32_t kAddressMask = kSize - 1;

    // For a deferred write's fill: the parts of a run of `size` bytes from
    // memory address `start` (wrapping at the end of memory) that fall into
    // the span of memory at `address`; put(offset in the run, the bytes of
    // the span it covers) for each.
    template <class Put>
    static void run_within(std::uint32_t start, std::uint32_t size, std::uint32_t address,
                           std::span<std::uint8_t> bytes, Put&& put) {
        const std::uint32_t before_end = std::min(size, kSize - start);
        const std::uint32_t pieces[2][3] = {{0, start, before_end},
                                            {before_end, 0, size - before_end}};
        for (const auto& [offset, at, n] : pieces) {
            const std::uint64_t from = std::max<std::uint64_t>(at, address);
            const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{at} + n,
                                                             std::uint64_t{address} + bytes.size());
            if (from < to)
                put(static_cast<std::uint32_t>(from - at + offset),
                    bytes.subspan(static_cast<std::size_t>(from - address),
                                  static_cast<std::size_t>(to - from)));
        }
    }

    struct Extent {
        std::uint32_t address;
        std::uint32_t size; // may run past the end of memory and wrap
    };

    std::uint8_t read(std::uint32_t address) const;
    void write(std::uint32_t address, std::uint8_t value);
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count) const;
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes);

    // From now on memory holds what `write` puts into the extents, over
    // whatever was there, exactly as if it had been written now; the bytes
    // are computed page by page when first touched.
    void defer(std::shared_ptr<const DeferredWrite> write, std::span<const Extent> extents);

    // Pages holding bytes (written or computed), 64 KiB each.
    std::size_t pages_in_use() const { return pages_in_use_; }
    // Counts the writes and deferred writes so far, so that a block that
    // derives memory from memory can tell whether anything changed.
    std::uint64_t changes() const { return changes_; }

  private:
    static constexpr std::uint32_t kPageBits = 16;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    static constexpr std::uint32_t kPages = kSize >> kPageBits;
    using Page = std::vector<std::uint8_t>;

    struct Interval {
        std::uint32_t from, to; // [from, to), within memory
    };
    struct Pending {
        std::shared_ptr<const DeferredWrite> write;
        std::vector<Interval> footprint; // the bytes it writes: sorted, apart
    };
    struct Slot {
        Page bytes;                                           // empty until first written
        std::vector<std::shared_ptr<const Pending>> deferred; // oldest first
    };

    static std::vector<Interval> footprint_of(std::span<const Extent> extents);
    // Whether every byte of inner lies in outer.
    static bool within(const std::vector<Interval>& inner, const std::vector<Interval>& outer);

    // The page's bytes with its deferred writes applied; null while it holds
    // nothing. Inline: the memory port asks once a byte.
    const std::uint8_t* settled(std::uint32_t index) const {
        const Slot& slot = slots_[index];
        if (!slot.deferred.empty())
            take_deferred(index);
        return slot.bytes.empty() ? nullptr : slot.bytes.data();
    }
    void take_deferred(std::uint32_t index) const;
    std::uint8_t* allocated(Slot& slot) const;
    std::uint8_t* for_write(std::uint32_t index);

    // Filling a page on first touch changes no byte that can be seen, so
    // reads that fill stay const.
    mutable std::vector<Slot> slots_ = std::vector<Slot>(kPages);
    mutable std::size_t pages_in_use_ = 0;
    std::uint64_t changes_ = 0;
};

} // namespace c812::sim
