// The board's system shell for the program's housekeeping commands.
#pragma once

#include "platform/shell.h"

namespace c812 {

class LinuxShell : public Shell {
  public:
    void run(const std::string& command) override;
};

} // namespace c812
