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

// text as one word of a command line: as it is when it holds only characters
// no shell treats specially, else in single quotes, so that a blank or a
// shell character in a path (the home directory is a setting) neither splits
// the word nor runs anything.
std::string shell_word(const std::string& text);

} // namespace c812
