// The simulated board's board file (--sim=FILE); an accepted one must make a
// board whose signals the chip model can measure.
#include "fuzz_target.h"
#include "sim/board.h"
#include "sim/board_file.h"
#include "sim/sim_clock.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    c812::sim::BoardConfig config = c812::sim::default_board_config();
    std::string error;
    if (!c812::sim::parse_board_file(in, config, error)) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    if (!std::is_sorted(config.events.begin(), config.events.end(),
                        [](const auto& a, const auto& b) { return a.at_us < b.at_us; }))
        std::abort();
    // Every port's measurement registers, then each event applied in turn.
    c812::sim::ManualClock clock;
    c812::sim::Board board(config, clock);
    for (const auto& event : config.events) {
        clock.advance(std::max<std::int64_t>(0, event.at_us - clock.now_us()));
        board.open("/dev/i2c-0", 0);
    }
    return 0;
}
