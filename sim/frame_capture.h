// The scalers' capture into the frame memory: while a channel is not frozen,
// the picture at the port that feeds it is written into the channel's four
// frame buffers at the programmed write addresses and line pitch, 4 bytes per
// pixel (blue, green, red, 0).
#pragma once

#include "sim/chip_inputs.h"
#include "sim/ddr_memory.h"
#include "sim/register_space.h"
#include "sim/rotation_engine.h"
#include "sim/test_picture.h"

#include <array>
#include <cstdint>

namespace c812::sim {

class FrameCapture : public RegisterBehaviour {
  public:
    FrameCapture(const RegisterFile& registers, const ChipInputs& inputs, DdrMemory& ddr,
                 RotationEngine& rotation)
        : registers_(registers), inputs_(inputs), ddr_(ddr), rotation_(rotation) {}
    // Routes the capture registers of both channels, and stands in front of
    // the memory port's read control (routed before) so that a read finds the
    // frames written.
    void attach(RegisterRoutes& routes);

    std::uint8_t read(int bank, int reg, std::uint8_t stored) override;
    // A multi-byte register takes effect when its last byte is written. The
    // writes between the update-control words 0x4924 and the next value
    // (0x1D49 after a build) take effect together: until that end the
    // capture runs on as it was before the group.
    void written(int bank, int reg, std::uint8_t value) override;

    // The signals or their routing changed: a live channel captures anew.
    void refresh();
    // Puts into DDR what each channel captured since the last call. The
    // capture is kept as a description, so that register traffic costs
    // nothing; here it becomes a deferred write of DDR, so that memory holds
    // the frame from now on but computes only the pages that are touched.
    // The rotation engine then turns what it is given.
    void update();

    // The picture at a port now; black without a signal.
    Pixel test_pixel(int port, int x, int y) const;

  private:
    // What a channel last captured, as programmed.
    struct Frame {
        Signal signal;
        int port = -1;
        int x0 = 0, y0 = 0;                   // first input pixel and frame line
        int width = 0, lines = 0;             // input pixels and frame lines covered
        int pixels = 0;                       // memory pixels per line
        std::uint64_t h_step = 0, v_step = 0; // input per memory pixel and line, 1/65536
        std::array<std::uint32_t, 4> buffers{};
        std::uint32_t pitch = 0; // bytes
        bool operator==(const Frame&) const = default;
    };

    // A frame as its buffers hold it.
    class Picture;

    void refresh(int channel);
    Frame programmed(int channel) const;
    void write_out(const Frame& frame);

    const RegisterFile& registers_;
    const ChipInputs& inputs_;
    DdrMemory& ddr_;
    RotationEngine& rotation_;
    RegisterBehaviour* memory_port_ = nullptr;
    bool in_group_ = false;
    std::array<Frame, kChannels> captured_{};
    std::array<Frame, kChannels> written_{};
};

} // namespace c812::sim
