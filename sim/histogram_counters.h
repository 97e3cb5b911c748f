// The chip's histogram counters: per channel, eight bins of the luma of the
// picture the channel's display side shows from its frame buffers, taken in
// its colour block after contrast and brightness (before the gamma curve and
// the inversion of the output block), each count scaled down by the code the
// program writes to bank 0x05 register 0x47 of the channel, so that a full
// window fits one byte.
#pragma once

#include "sim/chroma_table.h"
#include "sim/ddr_memory.h"
#include "sim/frame_capture.h"
#include "sim/register_space.h"

#include <array>
#include <cstdint>

namespace c812::sim {

class HistogramCounters : public RegisterBehaviour {
  public:
    static constexpr int kBank = 0x1B;
    static constexpr int kFirstBin[kChannels] = {0x08, 0x10};
    static constexpr int kBins = 8;
    static constexpr int kScaleBank[kChannels] = {0x05, 0x10};
    static constexpr int kScale = 0x47;

    HistogramCounters(const RegisterFile& registers, DdrMemory& ddr, FrameCapture& capture,
                      const ChromaTable& chroma)
        : registers_(registers), ddr_(ddr), capture_(capture), chroma_(chroma) {}
    void attach(RegisterRoutes& routes);

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;

    // Every register write and signal change passes here, so that the counts
    // are taken again only when the picture may have changed.
    void note_write(int bank, int reg);
    void note_signal_change() { ++generation_; }

    // Pixels of the channel's picture in each luma bin, unscaled.
    std::array<std::uint32_t, kBins> counts(int channel);

  private:
    struct Counts {
        std::uint64_t generation = ~std::uint64_t{0};
        std::array<std::uint32_t, kBins> bins{};
    };

    const RegisterFile& registers_;
    DdrMemory& ddr_;
    FrameCapture& capture_;
    const ChromaTable& chroma_;
    std::uint64_t generation_ = 0;
    std::array<Counts, kChannels> counts_{};
};

} // namespace c812::sim
