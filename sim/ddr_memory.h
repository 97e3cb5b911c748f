// The chip's external DDR memory: 256 MiB, held sparsely. Unwritten bytes
// read as 0; addresses wrap at 256 MiB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace c812::sim {

class DdrMemory {
  public:
    static constexpr std::uint32_t kSize = 1u << 28;
    static constexpr std::uint32_t kAddressMask = kSize - 1;

    std::uint8_t read(std::uint32_t address) const;
    void write(std::uint32_t address, std::uint8_t value);
    std::vector<std::uint8_t> read(std::uint32_t address, std::size_t count) const;
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes);

  private:
    static constexpr std::uint32_t kPageBits = 16;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    using Page = std::array<std::uint8_t, kPageSize>;

    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> pages_;
};

} // namespace c812::sim
