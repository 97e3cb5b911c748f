// What each video output shows, composed only from the simulated chip's
// registers and memory: the raster's active area from the output timing
// registers, each channel's picture from its display side, the mixer's
// background, area alphas and colour key, and the two OSD planes through
// their palettes on top.
#pragma once

#include "sim/chip_model.h"

#include <cstdint>
#include <vector>

namespace c812::sim {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // width x height x (red, green, blue)

    Pixel at(int x, int y) const;
    void set(int x, int y, const Pixel& p);
};

class OutputComposer {
  public:
    explicit OutputComposer(ChipModel& chip) : chip_(chip) {}

    // Output 0 is the first output, 1 the second. The first runs once its
    // timing generator has an active area; the second when channel 1's timing
    // copy has been started for an output of its own.
    bool running(int output) const;
    // The active area of the output; empty when it does not run.
    Image compose(int output);

  private:
    ChipModel& chip_;
};

} // namespace c812::sim
