// Host lines into the whole program on the simulated board: start-up, the
// main loop with every line the input holds (frames, long frames, console
// lines, upload streams), then "quit". The program must end, whatever came.
#include "app/main_loop.h"
#include "fuzz_target.h"
#include "support/sim_bench.h"

#include <string>

using c812::test::SimBench;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SimBench bench(SimBench::Trace::off);
    bench.restore_files();
    bench.reset();
    // The console delivers one line a read, the line end included; an upload
    // reads the same bytes as blocks.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        bench.console.send(text.substr(start, end - start));
        start = end;
    }
    bench.console.send("quit\n");
    c812::main_program();
    return 0;
}
