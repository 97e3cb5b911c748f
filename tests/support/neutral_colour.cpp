#include "support/neutral_colour.h"

namespace c812::test {
namespace {

struct Setting {
    int bank, reg, width;
    std::uint32_t value;
};

// RGB converted to BT.709 YCbCr, unity gains, the BT.709 matrix without hue
// (8192 = 1.0), unity contrast, no brightness.
constexpr Setting kNeutral[] = {
    {0x07, 0x21, 1, 0xA0},   {0x07, 0x22, 2, 512},    {0x07, 0x24, 2, 512},
    {0x07, 0x26, 2, 512},    {0x05, 0x58, 2, 12901},  {0x05, 0x5A, 2, 15201},
    {0x05, 0x5C, 2, 0xF106}, {0x05, 0x5E, 2, 0xFA03}, {0x05, 0x64, 2, 8192},
    {0x05, 0x66, 2, 8192},   {0x05, 0x68, 2, 8192},   {0x05, 0x1C, 2, 512},
    {0x05, 0x1E, 2, 512},    {0x05, 0x20, 2, 512},    {0x05, 0x22, 2, 0},
    {0x05, 0x24, 2, 0},      {0x05, 0x26, 2, 0},
};

} // namespace

void program_neutral_colour(sim::ChipModel& chip, int channel) {
    for (const Setting& s : kNeutral)
        chip.write(sim::channel_bank(s.bank, channel), s.reg, s.width, s.value);
}

} // namespace c812::test
