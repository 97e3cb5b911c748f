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
    kInterrupted = 130,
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
               "the board refused (its lines are shown), a snapshot the board did not write, "
               "an action the board did not acknowledge (a logo capture that could not write "
               "its file; the board's line is shown), a device read or write the board reports "
               "failed"},
    {kNoReply, "no reply: the board did not answer within --timeout of a request (and of what "
               "the request is known to take), also a lost upload acknowledgement; or its "
               "reply does not fit the query or the setting's range (the reply is shown)"},
    {kNoDevice, "no device: the port cannot be opened, the simulated board cannot be started, "
                "or serve cannot listen on its --http address, or another program has the "
                "port open (it is named)"},
    {kInterrupted, "Ctrl-C (or SIGTERM, SIGHUP: 128 + the signal) during an upload, once the "
                   "upload is abandoned"},
};

inline std::span<const ExitStatus> exit_statuses() {
    return kExitStatuses;
}

} // namespace c812::host
