// The signal mode table file as it may arrive by upload: the loader, then
// the whole program starting with that table, which identifies both inputs
// against it and builds their channels from the row found.
#include "app/main_loop.h"
#include "fuzz_target.h"
#include "input/mode_table.h"
#include "support/sim_bench.h"

#include <cstdlib>
#include <cstring>
#include <string>

using c812::g;
using c812::test::SimBench;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SimBench bench(SimBench::Trace::off);
    bench.reset();
    bench.write_mode_table(std::string(reinterpret_cast<const char*>(data), size));
    c812::Load_Imode_TBL();
    // The table never holds more rows than it has room for, and every name
    // stays a terminated string.
    if (g.imode_p < 0 || g.imode_p > c812::kModeTableRows)
        std::abort();
    for (int i = 0; i < g.imode_p; ++i)
        if (std::memchr(g.imode[i].NAME, '\0', sizeof g.imode[i].NAME) == nullptr)
            std::abort();
    if (g.imode_p == 0)
        return 0;
    bench.reset();
    bench.console.send("quit\n");
    c812::main_program();
    return 0;
}
