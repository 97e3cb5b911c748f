#pragma once
// The tool's reference pages, written from the command table.
#include <string>

namespace c812::host {

// The reference page of docs/host-tool.md: every command of the table.
std::string reference_text();
// The table of queries in docs/protocol.md: every query the tool sends, by
// group, function and b4, with its reply layout; made from this table.
std::string query_table_text();

} // namespace c812::host
