// The tool's exit statuses, one meaning each; the manual page lists them.
#pragma once

#include <span>
#include <string_view>

namespace c812::host {

enum Exit : int {
    kOk = 0,
    kUsage = 2,
    kRefused = 3,
    kNoReply = 4,
    kNoDevice = 5,
};

struct ExitStatus {
    Exit code;
    std::string_view meaning;
};

inline constexpr ExitStatus kExitStatuses[] = {
    {kOk, "success"},
    {kUsage, "the command line is wrong (unknown option or subcommand, missing --port or --sim)"},
    {kRefused, "a value or request was refused: out of range, unknown name, a setting the board "
               "kept at another value, a console request the board refused, an upload the "
               "board rejected"},
    {kNoReply, "no reply: the board did not answer within --timeout"},
    {kNoDevice, "no device: the port cannot be opened, or the simulated board cannot be started"},
};

inline std::span<const ExitStatus> exit_statuses() {
    return kExitStatuses;
}

} // namespace c812::host
