// A channel's colour processing on the way from its frame buffers to the
// mixer, as its registers and table memories stand: the input colour format,
// the Y/U/V gains, the chroma lookup table (memory colours or six axes), the
// conversion matrix with its hue rotation, contrast and brightness, the
// histogram's tap, the gamma curve and the inversion.
#pragma once

#include "sim/chroma_table.h"
#include "sim/gamma_tables.h"
#include "sim/register_space.h"
#include "sim/test_picture.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace c812::sim {

// The gamma curve selects a channel's picture passes: those of the output
// block it is shown on, the first pair for the block's own channel, the
// second for channel 1 while it shares output 1.
struct GammaSelects {
    int block = 0;
    int pair = 0;
};

class ColourStage {
  public:
    // The stage up to the histogram's tap, after contrast and brightness:
    // what the histogram counts.
    ColourStage(const RegisterFile& registers, const ChromaTable::Table& chroma, int channel);
    // The whole stage, through the gamma curve and the inversion: what the
    // mixer receives.
    ColourStage(const RegisterFile& registers, const ChromaTable::Table& chroma, int channel,
                const GammaTables& gamma, GammaSelects selects);

    // One line of memory pixels, in memory order, into the colours the stage
    // passes on (out has the size of in).
    void line(std::span<const Pixel> in, std::span<Pixel> out) const;

  private:
    // Levels are 12 bits for luma and the colour components, 10 bits for the
    // chroma components (512 = no colour).
    struct Ycc {
        int y, cb, cr;
    };
    // The single steps, in the order the stage runs them.
    Ycc front_end(const Pixel& p) const; // 4:4:4 formats only
    Ycc gains(Ycc c) const;
    Ycc lookup(Ycc c) const;
    std::array<int, 3> matrix(Ycc c) const; // red, green, blue
    std::array<int, 3> levels(std::array<int, 3> rgb) const;
    Pixel finish(std::array<int, 3> rgb) const;
    Pixel processed(const Pixel& arriving) const;

    bool convert_ = false;                       // RGB to YCbCr in the front end
    bool multiplexed_ = false;                   // 4:2:2: one chroma component a pixel
    bool cb_on_even_ = true;                     // 4:2:2: which pixel of a pair carries Cb
    std::array<int, 3> gain_{};                  // Y, U, V; 512 = unity
    const ChromaTable::Table* chroma_ = nullptr; // null while the table is bypassed
    bool value_ = false;                         // the table's value field scales luma
    // Rows red, green, blue; columns Y, Cb, Cr; 8192 = 1.0.
    std::array<std::array<int, 3>, 3> matrix_{};
    std::array<int, 3> contrast_{}; // 512 = unity
    std::array<int, 3> brightness_{};
    bool whole_ = false;
    std::vector<std::uint16_t> gamma_; // 4096 levels through the selected curves; empty for none
    bool invert_ = false;
    // A picture holds few colours: each is worked out once. Slot: colour
    // in + 1 above bit 24, colour out below; 0 while empty.
    mutable std::vector<std::uint64_t> cache_;
};

} // namespace c812::sim
