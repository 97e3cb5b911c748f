// What a soak measures of its own process: the live heap (exact under the
// sanitizers' allocator) and the resident size.
#pragma once

#include <cstddef>

namespace c812::test {

std::size_t heap_bytes();
std::size_t resident_bytes();

} // namespace c812::test
