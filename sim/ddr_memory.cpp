#include "sim/ddr_memory.h"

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

std::vector<std::uint8_t> DdrMemory::read(std::uint32_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = read(address + static_cast<std::uint32_t>(i));
    return bytes;
}

void DdrMemory::write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        write(address + static_cast<std::uint32_t>(i), bytes[i]);
}

} // namespace c812::sim
