// The chroma table works timed without a benchmark library, so that the
// armhf build can run them under qemu-arm as a stand-in for the board's CPU:
//   qemu-arm -L /usr/arm-linux-gnueabihf build/armhf-bench/bench/c812_chroma_timing
#include "chroma_work.h"

#include <chrono>
#include <cstdio>

int main() {
    c812::bench::BenchBoard bench;
    c812::bench::prepare_chroma(bench);
    for (const c812::bench::ChromaWork& work : c812::bench::chroma_works()) {
        // Repeat for at least half a second of wall time; report the mean.
        using clock = std::chrono::steady_clock;
        auto start = clock::now();
        int runs = 0;
        std::size_t requests = 0;
        do {
            requests = work.run(bench);
            ++runs;
        } while (clock::now() - start < std::chrono::milliseconds(500));
        double us = std::chrono::duration<double, std::micro>(clock::now() - start).count() / runs;
        std::printf("%-45s %12.1f us %8zu requests (%d runs)\n", work.name.c_str(), us, requests,
                    runs);
    }
    return 0;
}
