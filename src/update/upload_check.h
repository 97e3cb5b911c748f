// Checks an uploaded program or kernel module must pass before it replaces
// the installed one: a file the board cannot run is never installed.
#pragma once

#include <string>

namespace c812 {

enum class ElfKind { program, kernel_module };

// An ELF file of the given kind for the machine this program runs on (class,
// byte order and machine of this build).
bool Is_Native_ELF(const std::string& path, ElfKind kind);

} // namespace c812
