// Shell completion of c812ctl, written from the tool's command line and its
// command table: subcommands, options and their values, setting names and
// menu values, actions, I2C devices and upload kinds.
#pragma once

#include "cli_description.h"

#include <string>
#include <vector>

namespace c812::host {

// A bash script that registers the completion of c812ctl; it needs no
// helper from the bash-completion package. format_names are offered for the
// settings that take a row of the mode table.
std::string bash_completion(const CliCommand& cli, const std::vector<std::string>& format_names);

// The NAME column of a mode table file; nothing for an empty path or a file
// without that column.
std::vector<std::string> mode_table_names(const std::string& path);

} // namespace c812::host
