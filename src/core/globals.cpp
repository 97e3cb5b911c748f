#include "core/globals.h"

namespace c812 {

Globals g{};

} // namespace c812
