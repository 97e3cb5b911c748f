// Lookup by name in the tool's tables of settings, actions, devices and kinds.
#pragma once

#include <span>
#include <string_view>

namespace c812::host {

// The entry called name, nullptr when there is none.
template <typename T> const T* find_named(std::span<const T> entries, std::string_view name) {
    for (const T& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

} // namespace c812::host
