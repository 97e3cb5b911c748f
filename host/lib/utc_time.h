// Times as the host side writes them: UTC, ISO 8601, to the millisecond.
#pragma once

#include <chrono>
#include <string>

namespace c812::host {

// "2027-01-03T17:45:12.345Z".
std::string utc_time(std::chrono::system_clock::time_point t);

} // namespace c812::host
