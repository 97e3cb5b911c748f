// Register console lines on an opened chip and the board's I2C devices.
#include "fuzz_target.h"
#include "hostlink/framing.h"
#include "hostlink/register_console.h"
#include "support/sim_bench.h"

#include <string>

using c812::test::SimBench;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SimBench bench(SimBench::Trace::off);
    bench.reset();
    bench.open_chip();
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        // A line as the intake hands it on: zero-terminated, line end kept.
        std::string line = text.substr(start, end - start);
        const char* c = line.c_str();
        if (c812::String_Search(c, "read") != 0)
            c812::Console_Read(c);
        else if (c812::String_Search(c, "write") != 0)
            c812::Console_Write(c);
        start = end;
    }
    return 0;
}
