#include "pipeline/flip_rotation.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/output_frame_wait.h"
#include "pipeline/display_window.h"

#include <algorithm>
#include <cstdint>

namespace c812 {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr int kPitchUnit = 512;

// Eight buffers of one rotated frame each per channel.
constexpr std::int64_t kRotationBufferSize = 0xA2D400;
constexpr std::int64_t kRotationMemory[2] = {0, 8 * kRotationBufferSize};

int rotation_buffer(int c, int k) {
    return static_cast<int>(kRotationMemory[c] + k * kRotationBufferSize);
}

// A 32-bit chip address from a wider sum.
int address(std::int64_t value) {
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// Line pitch, in 512-byte units, of lines of the given number of pixels.
int pitch_of(int pixels) {
    return (kBytesPerPixel * pixels + kPitchUnit - 1) / kPitchUnit;
}

// The smallest multiple of 64 not below x.
int up64(int x) {
    int r = x % 64;
    return r == 0 ? x : (r > 0 ? x + 64 - r : x - r);
}

void write_rotation_buffers(int c) {
    for (int k = 0; k < 4; ++k)
        write_C812(kRotationInput[k], rotation_buffer(c, 4 + k), c);
    for (int k = 0; k < 4; ++k)
        write_C812(kRotationOutput[k], rotation_buffer(c, k), c);
}

void rotation_off(int c, int ihw, int ivw, int ohw, int ovw) {
    set_display_window(c, g.PM_IWIN_HST[c], ihw, g.PM_IWIN_VST[c], ivw, g.PM_OWIN_HST[c], ohw,
                       g.PM_OWIN_VST[c], ovw);
    int e = pitch_of(ihw);
    write_C812(kFrameReadPitch, e, c);
    write_C812(kFrameWritePitch, e, c);
    write_rotation_buffers(c);
    write_C812(kRotationInputPitch, e, c);
    write_C812(kRotationOutputPitch, e, c);
    write_C812(kRotationMode, 0, c);
    write_C812(kRotationControl, 0x10, c);
}

// Programs the scaler for the transposed picture; returns the length L of a
// rotated line.
int transposed_window(int c, int ihw, int ivw, int ohw, int ovw) {
    auto scale = [c](int in_w, int in_h, int out_w, int out_h) {
        set_display_window(c, g.PM_IWIN_HST[c], in_w, g.PM_IWIN_VST[c], in_h, g.PM_OWIN_HST[c],
                           out_w, g.PM_OWIN_VST[c], out_h);
    };
    int width, height, length;
    if (ihw >= ovw && ivw >= ohw) {
        scale(ihw, ivw, ovw, ohw);
        width = ohw, height = ovw, length = ovw;
    } else if (ihw >= ovw) {
        scale(ihw, ivw, ovw, ivw);
        width = ivw, height = ovw, length = ovw;
    } else if (ivw >= ohw) {
        scale(ihw, ivw, ihw, ohw);
        width = ohw, height = ihw, length = ihw;
    } else {
        // Both directions enlarge: capture the transposed input.
        scale(ivw, ihw, ohw, ovw);
        write_C812(kCaptureWidth, ihw + 1, c);
        write_C812(kCaptureHeight, ivw + 1, c);
        width = ivw, height = ovw, length = ihw;
    }
    write_C812(kDisplayWidth, width, c);
    write_C812(kDisplayHeight, height, c);
    return length;
}

void rotation_on(int c, int mode, int ihw, int ivw, int ohw, int ovw) {
    int length = transposed_window(c, ihw, ivw, ohw, ovw);
    int p = pitch_of(ivw);
    // Start of the displayed picture in its buffer: past the filler lines
    // (mode 1) or the filler pixels (mode 2) that round the engine's
    // blocks up to 64.
    std::int64_t start;
    int code;
    if (mode == 1) {
        start = std::int64_t{up64(length) - length} * p * kPitchUnit;
        code = 3;
    } else if (mode == 2) {
        start = std::int64_t{up64(ivw) - std::min(ivw, ohw)} * kBytesPerPixel;
        code = 1;
    } else {
        return;
    }
    int e = pitch_of(length);
    // Captured frames go to buffers 4 to 7, the engine rotates them into 0
    // to 3, and the display reads those.
    for (int k = 0; k < 4; ++k)
        write_C812(kFrameReadAddress[k], address(rotation_buffer(c, k) + start), c);
    for (int k = 0; k < 4; ++k)
        write_C812(kFrameWriteAddress[k], rotation_buffer(c, 4 + (k + 1) % 4), c);
    write_C812(kFrameReadPitch, p, c);
    write_C812(kFrameWritePitch, e, c);
    write_rotation_buffers(c);
    write_C812(kRotationInputPitch, e, c);
    write_C812(kRotationOutputPitch, p, c);
    write_C812(kRotationMode, code, c);
    write_C812(kRotationControl, 0x10, c);
    write_C812(kRotationLines, ivw, c);
    write_C812(kRotationLength, length, c);
    wait1_povs();
}

} // namespace

void set_flip(int channel) {
    int c = channel_index(channel);
    if (g.PM_FLIP_90DEGREE[c] == 0) {
        const int* b = g.PS_MEM_SC[c];
        int pitch = g.PS_MWI_SC[c];
        std::int64_t offset = 0;
        int read_pitch = pitch;
        if (g.PM_UPSIDEDOWN[c] != 0) {
            // Read from the last stored line backwards.
            int lines = std::min(g.PM_IWIN_VW[c] * (g.PI_SCAN_MODE[c] + 1), g.PM_OWIN_VW[c]);
            offset = std::int64_t{std::max(lines, 1) - 1} * pitch * kPitchUnit;
            read_pitch = (256 - pitch) & 0xFF;
        }
        const int order[4] = {b[3], b[0], b[1], b[2]};
        for (int k = 0; k < 4; ++k)
            write_C812(kFrameReadAddress[k], address(order[k] + offset), c);
        write_C812(kFrameReadPitch, read_pitch, c);
        wait1_povs();
    }
    write_C812(kMirror, g.PM_FLIP[c] == 1 ? 1 : 0, c);
}

void Set90degreeRotationC812(int channel, int mode, int ihw, int ivw, int ohw, int ovw) {
    int c = channel_index(channel);
    if (mode == 0)
        rotation_off(c, ihw, ivw, ohw, ovw);
    else
        rotation_on(c, mode, ihw, ivw, ohw, ovw);
}

} // namespace c812
