// c812ctl(1), written from the tool's command line and its command table.
#pragma once

#include "cli_description.h"

#include <string>

namespace c812::host {

// The page in man(7) markup.
std::string manual_page(const CliCommand& cli);

} // namespace c812::host
