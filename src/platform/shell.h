// Shell seam: the fixed housekeeping command lines (mknod, insmod, rm, mv,
// chmod). Results are ignored by every caller.
#pragma once

#include <string>

namespace c812 {

class Shell {
  public:
    virtual ~Shell() = default;
    virtual void run(const std::string& command) = 0;
};

} // namespace c812
