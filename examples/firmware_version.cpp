// Prints the firmware version of the simulated board (C812A on PATH, or
// the program given as the first argument).
#include <c812/host.h>

#include <iostream>

int main(int argc, char** argv) {
    c812::host::SimulationOptions sim;
    if (argc > 1)
        sim.board_program = argv[1];
    std::cout << c812::host::Board::simulate(sim).firmware_version() << "\n";
}
