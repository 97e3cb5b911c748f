// A host application on libc812host: opens a board, sets a setting, reads
// it back and prints the board's status. Failures end with c812ctl's exit
// status for them.
//
//   board_status --port /dev/ttyUSB0
//   board_status --sim [PATH/TO/C812A]
#include <c812/host.h>

#include <cstdio>
#include <iostream>
#include <string_view>

namespace host = c812::host;

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        host::Board board = [&] {
            if (mode == "--port" && argc > 2)
                return host::Board::open({.device = argv[2]});
            if (mode == "--sim") {
                host::SimulationOptions sim;
                if (argc > 2)
                    sim.board_program = argv[2];
                return host::Board::simulate(sim);
            }
            throw host::Error(host::ErrorCategory::usage,
                              "give --port DEVICE or --sim [PATH/TO/C812A]");
        }();

        board.set("brightness-r", -10, {.channel = 1});
        host::SettingValue v = board.get("brightness-r", {.channel = 1});
        std::cout << "brightness-r on channel 1: " << v.text << "\n";

        host::Status st = board.status();
        std::cout << "firmware " << st.firmware << ", layout " << st.layout.value_or("?") << "\n";
        for (const host::Status::Channel& c : st.channels)
            std::cout << "channel " << c.channel << ": "
                      << (c.signal_id ? c.format : std::string("no signal")) << "\n";
        for (const host::Status::Output& o : st.outputs)
            std::cout << "output " << o.output << ": " << o.hactive << "x" << o.vactive << "\n";
    } catch (const host::Error& e) {
        std::cerr << "board_status: " << e.what() << " (" << host::category_name(e.category())
                  << ")\n";
        for (const std::string& line : e.board_lines())
            std::cerr << "  board: " << line << "\n";
        return e.exit_status();
    }
}
