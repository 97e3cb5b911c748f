// Settings written and then read back: the board may keep another value
// than the one sent (a value it masks, a setting it refuses silently).
#pragma once

#include "board_control.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace c812::host {

// A setting the board holds at another value than the one set; the message
// is "NAME: the board kept VALUE".
class SettingKept : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Sets the values as BoardControl::set does, then reads back every setting
// that can be read without clearing it and throws SettingKept for the
// first the board holds otherwise.
void set_verified(BoardControl& board, const std::vector<std::pair<const Setting*, int>>& values,
                  const Selection& selection);

} // namespace c812::host
