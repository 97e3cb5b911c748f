// Host lines into the whole program on the simulated board: start-up, the
// main loop with every line the input holds (frames, long frames, console
// lines, upload streams), then "quit" from a host with nothing more to say.
// The program must end, whatever came.
#include "app/main_loop.h"
#include "fuzz_target.h"
#include "support/sim_bench.h"

#include <string>

using c812::test::SimBench;
using c812::test::StringConsole;

namespace {

// A host that says "quit" once it has nothing more to send: an upload may
// have taken the input's own "quit" as data.
class HostConsole : public StringConsole {
  public:
    std::size_t read_line(char* buffer, std::size_t capacity) override {
        std::size_t n = StringConsole::read_line(buffer, capacity);
        if (n != 0)
            return n;
        send("quit\n");
        return StringConsole::read_line(buffer, capacity);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SimBench bench(SimBench::Trace::off);
    static HostConsole console;
    bench.restore_files();
    bench.reset();
    console = HostConsole{};
    c812::g.os.console = &console;
    // The console delivers one line a read, the line end included; an upload
    // reads the same bytes as blocks.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        console.send(text.substr(start, end - start));
        start = end;
    }
    c812::main_program();
    return 0;
}
