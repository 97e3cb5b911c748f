/// @file
/// @brief The whole public API of the C812A host library.
///
/// @code
/// #include <c812/host.h>
/// auto board = c812::host::Board::simulate();
/// board.set("brightness-r", -10, {.channel = 1});
/// @endcode
#pragma once

#include "c812/board.h"
#include "c812/error.h"
#include "c812/version.h"
