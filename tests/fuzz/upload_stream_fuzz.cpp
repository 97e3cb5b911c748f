// The upload block stream: an upload of the kind the first byte names (the
// program, the mode table, the GPIO module) entered as the upload command
// does, then the rest of the input as the bytes on the line (header, sizes,
// checksum, short and long streams). The upload must end, installed or
// refused, and leave the console in line mode.
#include "fuzz_target.h"
#include "hostlink/framing.h"
#include "support/sim_bench.h"
#include "update/firmware_update.h"

#include <cstdlib>
#include <string>

using c812::g;
using c812::test::SimBench;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SimBench bench(SimBench::Trace::off);
    if (size == 0)
        return 0;
    bench.restore_files();
    bench.reset();
    constexpr int kTypes[] = {c812::kUploadProgram, c812::kUploadModeTable,
                              c812::kUploadGpioModule};
    g.Update_Type = static_cast<std::uint8_t>(kTypes[data[0] % 3]);
    c812::Set_C812A_Firmware_Update();
    bench.console.send(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    c812::Communicate_Device_RW();
    if (g.Firmware_C812A_Update != 0)
        std::abort();
    return 0;
}
