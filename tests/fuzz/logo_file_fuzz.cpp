// The logo file "/home/C812_LOGO.bmp" as it may arrive: the header decoder
// and the row loader into chip memory.
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "fuzz_target.h"
#include "logo/bmp.h"
#include "support/sim_bench.h"

#include <fstream>
#include <string>

using c812::test::SimBench;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SimBench bench(SimBench::Trace::off);
    bench.reset();
    bench.open_chip();
    bench.write_defaults();
    // 1024-byte lines, as a running channel leaves them.
    c812::write_C812(c812::kFrameWritePitch, 2, 0);
    const std::string path = (bench.home_dir / "C812_LOGO.bmp").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    c812::WriteLogoDataToDDR(path.c_str(), 1);
    return 0;
}
