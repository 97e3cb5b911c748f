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
    {kUsage, "the command line is wrong (unknown option or subcommand, unsupported --baud, "
             "missing --port or --sim, a board file the simulated board refuses)"},
    {kRefused, "a value, file or request was refused: not a number, out of range, unknown name, "
               "a file that cannot be read or is above the board's 64 MiB limit, a setting the "
               "board kept at another value, a console request the board refused, an upload "
               "the board refused (its lines are shown), a snapshot the board did not write"},
    {kNoReply, "no reply: the board did not answer within --timeout of a request (also a lost "
               "upload acknowledgement)"},
    {kNoDevice, "no device: the port cannot be opened, the simulated board cannot be started, "
                "or serve cannot listen on its --http address"},
};

inline std::span<const ExitStatus> exit_statuses() {
    return kExitStatuses;
}

} // namespace c812::host
