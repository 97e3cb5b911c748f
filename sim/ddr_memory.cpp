#include "sim/ddr_memory.h"

#include <algorithm>

namespace c812::sim {

std::uint8_t DdrMemory::read(std::uint32_t address) const {
    address &= kAddressMask;
    auto page = pages_.find(address >> kPageBits);
    return page == pages_.end() ? 0 : (*page->second)[address & (kPageSize - 1)];
}

void DdrMemory::write(std::uint32_t address, std::uint8_t value) {
    address &= kAddressMask;
    std::unique_ptr<Page>& page = pages_[address >> kPageBits];
    if (!page)
        page = std::make_unique<Page>();
    (*page)[address & (kPageSize - 1)] = value;
}

// Spans are copied a page at a time: pictures and plane fills move megabytes.
std::vector<std::uint8_t> DdrMemory::read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const std::uint32_t at = (address + static_cast<std::uint32_t>(done)) & kAddressMask;
        const std::size_t offset = at & (kPageSize - 1);
        const std::size_t n = std::min<std::size_t>(count - done, kPageSize - offset);
        auto page = pages_.find(at >> kPageBits);
        if (page != pages_.end())
            std::copy_n(page->second->begin() + static_cast<std::ptrdiff_t>(offset), n,
                        bytes.begin() + static_cast<std::ptrdiff_t>(done));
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
        std::unique_ptr<Page>& page = pages_[at >> kPageBits];
        if (!page)
            page = std::make_unique<Page>();
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n,
                    page->begin() + static_cast<std::ptrdiff_t>(offset));
        done += n;
    }
}

} // namespace c812::sim
