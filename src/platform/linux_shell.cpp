#include "platform/linux_shell.h"

#include <cstdlib>

namespace c812 {

void LinuxShell::run(const std::string& command) {
    // Callers ignore the result.
    static_cast<void>(std::system(command.c_str()));
}

} // namespace c812
