#include "color/color_space.h"

#include "color/gamma.h"
#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/param_store.h"

#include <cmath>
#include <cstdint>

namespace c812 {
namespace {

// The active-area measurement of bank 0x1A is addressed with channel 0 for both channels.
constexpr int kMeasureDone = 2;
// The measurement was started when the input was identified; it normally
// has finished long before, so a short bound only covers a vanished signal.
constexpr int kMeasurePolls = 1000;
// 1000 polls spaced 100 us apart add up to about a tenth of a second.
constexpr int kMeasurePollUs = 100;

constexpr int kMaxGain = 0x7FF;
constexpr double kPi = 3.14159265358979;
constexpr double kCoefficientOne = 8192.0;

struct MatrixRow {
    double u; // R from Cr
    double w; // B from Cb
    double s; // G from Cb
    double v; // G from Cr
    int y_r, y_g, y_b;
};

constexpr MatrixRow kBt601 = {1.402, 1.772, -0.3441, -0.7141, 8192, 8192, 8192};
// A preset row is its base row with one gain per output colour, applied to luma and chroma alike.
// Here red has 6928 / 8192 = 0.8457, and 1.402 * 0.8457 = 1.1857. Change both parts together, or
// the tint will vary with saturation.
constexpr MatrixRow kBt601Preset1 = {1.1857, 2.3811, -0.3479, -0.7221, 6928, 8284, 11008};
constexpr MatrixRow kBt601Preset2 = {2.332, 0.5476, -0.3002, -0.6231, 13626, 7148, 2531};
constexpr MatrixRow kBt601Preset4 = {1.6578, 1.3187, -0.3403, -0.7062, 9686, 8101, 6096};
constexpr MatrixRow kBt709 = {1.5748, 1.8556, -0.1873, -0.4681, 8192, 8192, 8192};
constexpr MatrixRow kBt709Preset1 = {1.3318, 2.4934, -0.1894, -0.4733, 6928, 8284, 11008};
constexpr MatrixRow kBt709Preset2 = {2.6194, 0.5735, -0.1634, -0.4084, 13626, 7148, 2531};
constexpr MatrixRow kBt709Preset4 = {1.8621, 1.3809, -0.1852, -0.4629, 9686, 8101, 6096};
constexpr MatrixRow kDefaultRow = {1.8621, 1.3809, -0.1852, -0.4629, 8192, 8192, 8192};

const MatrixRow& matrix_row(std::int64_t key) {
    switch (key) {
    case 0:
    case 5:
        return kBt601;
    case 1:
        return kBt601Preset1;
    case 2:
        return kBt601Preset2;
    case 4:
        return kBt601Preset4;
    case 8:
    case 13:
        return kBt709;
    case 9:
        return kBt709Preset1;
    case 10:
        return kBt709Preset2;
    case 12:
        return kBt709Preset4;
    default:
        return kDefaultRow;
    }
}

// 11 bits, 9 of them fractional; saturates upwards, wraps below zero.
int gain_register(int percent) {
    // 100 percent gives 512, which is 1.0. 400 percent would give 2048 and is held at 2047. A
    // negative value wraps to a very large gain: -1 percent becomes -5 and is written as 2043.
    double scaled = std::trunc(percent / 100.0 * 512.0);
    if (scaled > kMaxGain)
        return kMaxGain;
    return static_cast<int>(static_cast<std::int64_t>(scaled) & kMaxGain);
}

int brightness_register(int offset) {
    // Negative offsets become 12-bit two's complement: -100 is written as 0xF9C.
    return offset & 0xFFF;
}

// Signed 16 bits, 13 of them fractional.
int coefficient_register(double c) {
    // 1.402 becomes 11485 (0x2CDD) and -0.3441 becomes -2818, written as 0xF4FE. The format holds
    // -4 up to just under 4; the largest table factor, 2.6194, fits at every hue.
    return static_cast<int>(c * kCoefficientOne + 0.5) & 0xFFFF;
}

bool measured_phase_mode(int sigmode) {
    return sigmode == 36 || sigmode == 37 || sigmode == 71 || sigmode == 72;
}

// Bit 0 of the input-format register: the chroma phase of 4:2:2 input.
int input_format_phase(int c) {
    if (g.PM_IFORMAT[c] == 1 && measured_phase_mode(g.PM_SIGMODE[c])) {
        // Without a finished measurement the start position is unknown; the
        // phase of every other 4:2:2 input is used then.
        if (!poll_C812(kActiveMeasureState[c], 0, 0xFF, kMeasureDone, kMeasurePolls,
                       kMeasurePollUs))
            return 1;
        return read_C812(kMeasuredHStart[c], 0) % 2 == 0 ? 1 : 0;
    }
    return selected_input(c) >= 2 || g.PM_IFORMAT[c] == 1 ? 1 : 0;
}

void select_gamma(int c) {
    // Setting 0 means no curve, and settings 1 to 7 select curves 0 to 6, so 1 is the linear curve
    // and 7 has exponent 1.6.
    int curve = g.PM_GAMMA[c] == 0 ? kGammaNoCurve : g.PM_GAMMA[c] - 1;
    curve &= 0xFF;
    // Only one of the two tables carries the curve, table 1 for channel 0 and table 2 for channel
    // 1. The other is set to no curve so that the correction is not applied twice.
    if (c == 0) {
        write_C812(kGamma1Select1, curve, 0);
        write_C812(kGamma2Select1, kGammaNoCurve, 0);
    } else if (static_cast<unsigned>(g.PM_DISPLAY_MODE) > 3) {
        // The unsigned comparison sends negative display modes here too, along with those above 3.
        write_C812(kOwnBlockGamma1Select1, kGammaNoCurve, 0);
        write_C812(kOwnBlockGamma2Select1, curve, 0);
    } else {
        write_C812(kGamma1Select2, kGammaNoCurve, 0);
        write_C812(kGamma2Select2, curve, 0);
    }
}

} // namespace

void set_color(int ch) {
    int c = channel_index(ch);
    write_C812(kBackground, g.PM_NOSIG_BK[c] == 1 ? 0x0000FF : 0, ch);
    bool force_black = g.PM_NO_SIGNAL_BLACK[c] != 0 && g.PM_SIGMODE[c] == -1;
    write_C812(kNoSignalControl, force_black ? 0x81 : 0x80, ch);

    write_C812(kGainY, gain_register(g.PM_COLOR_Y[c]), ch);
    write_C812(kGainU, gain_register(g.PM_COLOR_U[c]), ch);
    write_C812(kGainV, gain_register(g.PM_COLOR_V[c]), ch);

    write_C812(kBrightnessR, brightness_register(g.PM_BRIGHT_R[c]), ch);
    write_C812(kBrightnessG, brightness_register(g.PM_BRIGHT_G[c]), ch);
    write_C812(kBrightnessB, brightness_register(g.PM_BRIGHT_B[c]), ch);

    write_C812(kContrastR, gain_register(g.PM_CONTRAST_R[c]), ch);
    write_C812(kContrastG, gain_register(g.PM_CONTRAST_G[c]), ch);
    write_C812(kContrastB, gain_register(g.PM_CONTRAST_B[c]), ch);

    write_C812(kColorProcessing, 0, ch);
    int iformat = g.PM_IFORMAT[c];
    write_C812(kInputFormat, iformat == 0 || iformat == 1 ? iformat : 2, ch);
    int base = iformat == 0 ? 0xA0 : 0x20;
    write_C812(kInputFormatPhase, base | input_format_phase(c), ch);

    int standard = iformat == 0 || g.PI_ACT_HW[c] > 1024 ? 1 : 0;
    set_color_matrix(ch, standard, 0, g.PM_CTEMP[c], g.PM_HUE[c]);
    select_gamma(c);
}

void set_color_matrix(int ch, int standard, int variant, int preset, int hue) {
    std::int64_t key =
        std::int64_t{preset} + 8 * std::int64_t{standard} + 4 * std::int64_t{variant};
    const MatrixRow& m = matrix_row(key);
    double theta = hue * kPi / 180.0;
    double c = std::cos(theta);
    double sn = std::sin(theta);

    // Hue rotates the chroma pair before the matrix: Cr' = Cr cos - Cb sin and Cb' = Cb cos + Cr
    // sin. The six products are that rotation multiplied into the row, so they must change
    // together. At hue 0 the red-from-Cb and blue-from-Cr terms vanish.
    write_C812(kMatrixRR, coefficient_register(m.u * c), ch);
    write_C812(kMatrixBB, coefficient_register(m.w * c), ch);
    write_C812(kMatrixGR, coefficient_register(m.s * sn + m.v * c), ch);
    write_C812(kMatrixGB, coefficient_register(m.s * c - m.v * sn), ch);
    write_C812(kMatrixRB, coefficient_register(-m.u * sn), ch);
    write_C812(kMatrixBR, coefficient_register(m.w * sn), ch);

    write_C812(kLumaR, m.y_r, ch);
    write_C812(kLumaB, m.y_b, ch);
    write_C812(kLumaG, m.y_g, ch);
}

void set_ColorInvert(int ch) {
    // Only bit 7 belongs to the inversion; the register is read first so that its other bits are
    // written back unchanged.
    int value = read_C812(kColorInvert, ch);
    if (g.PM_COLOR_INVERT[channel_index(ch)] != 0)
        value |= 0x80;
    else
        value &= ~0x80;
    write_C812(kColorInvert, value & 0xFF, ch);
}

} // namespace c812
