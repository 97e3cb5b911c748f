// The chroma table work whose cost matters, on a simulated board with the
// chip opened and the defaults written: shared by the benchmark and by the
// plain timing program that also runs on the board's CPU (under qemu-arm).
#pragma once

#include "bench_board.h"
#include "color/six_axis_table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace c812::bench {

struct ChromaWork {
    std::string name;
    // Runs the work once; returns the chip requests it made.
    std::size_t (*run)(BenchBoard& bench);
};

// Prepares the board for the works (chip open, defaults written).
void prepare_chroma(BenchBoard& bench);

// A whole memory-colour table (amounts 0 and all three at 128), the six-axis
// table (neutral, realistic gains, the largest gains), the arithmetic of both
// tables without the register writes, and one continuation step of a
// blue-window update with all three amounts set.
const std::vector<ChromaWork>& chroma_works();

} // namespace c812::bench
