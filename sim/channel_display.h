// The display side of a processing channel: the picture it reads from its
// frame buffers at the programmed read address and pitch (mirrored when the
// mirror bit is set), through its colour stage, scaled up as its up-scalers
// say (nearest neighbour) and placed at its programmed display start. A
// channel forced to its background shows its background colour instead;
// without a signal and not forced, it shows what its buffers still hold.
#pragma once

#include "sim/colour_stage.h"
#include "sim/ddr_memory.h"
#include "sim/register_space.h"
#include "sim/test_picture.h"

#include <vector>

namespace c812::sim {

// Bounds pictures and windows programmed with nonsense.
inline constexpr int kMaxPictureSize = 4096;

struct ChannelPicture {
    // Raster position of the first pixel and line: pixels from the start of
    // horizontal sync, lines from the start of vertical sync.
    int raster_x = 0, raster_y = 0;
    int width = 0, height = 0;
    std::vector<Pixel> pixels; // width x height, line by line

    const Pixel& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A colour held in a register as 0xRRGGBB.
Pixel colour_of(std::uint32_t rgb);

// The channel's background colour (bank 0x05 register 0x40 of the channel).
Pixel background_colour(const RegisterFile& registers, int channel);

ChannelPicture channel_picture(const RegisterFile& registers, const DdrMemory& ddr, int channel,
                               const ColourStage& colour);

} // namespace c812::sim
