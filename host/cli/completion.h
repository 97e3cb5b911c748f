// Shell completion of c812ctl, written from the tool's command line and its
// command table: subcommands, options and their values, setting names and
// menu values, actions, I2C devices and upload kinds.
#pragma once

#include "cli_description.h"

#include <string>

namespace c812::host {

// A bash script that registers the completion of c812ctl; it needs no
// helper from the bash-completion package.
std::string bash_completion(const CliCommand& cli);

} // namespace c812::host
