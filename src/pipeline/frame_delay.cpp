#include "pipeline/frame_delay.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace c812 {
namespace {

constexpr int kMinimumDelay = 2;

// Division of the output divider codes 0, 1, 2 and any other.
int output1_division(int code) {
    constexpr int kDivision[] = {2, 4, 8};
    return code >= 0 && code < 3 ? kDivision[code] : 16;
}

int output2_division(int code) {
    constexpr int kDivision[] = {4, 8, 12};
    return code >= 0 && code < 3 ? kDivision[code] : 2;
}

struct OutputRecord {
    double active_start, active_height, total_lines;
    std::int64_t ref_div, feedback, division;
};

OutputRecord output_record(bool second) {
    if (second)
        return {static_cast<double>(g.P2_PANEL_ACT_VST), static_cast<double>(g.P2_PANEL_ACT_VW),
                static_cast<double>(g.P2_PANEL_VS_CYCL), std::int64_t{g.P2_REG_POREFDIV} + 1,
                std::int64_t{g.P2_REG_POFBDIV} + 1,      output2_division(g.P2_REG_POODIV)};
    return {static_cast<double>(g.PS_PANEL_ACT_VST),
            static_cast<double>(g.PS_PANEL_ACT_VW),
            static_cast<double>(g.PS_PANEL_VS_CYCL),
            std::int64_t{g.PS_REG_POREFDIV} + 1,
            g.PS_REG_POFBDIV,
            output1_division(g.PS_REG_POODIV)};
}

bool has_pixel_clock(const OutputRecord& o) {
    std::int64_t divisor = o.ref_div * o.division;
    return divisor != 0 && std::int64_t{g.PEVB_POCLK[0]} * o.feedback / divisor > 0;
}

int frame_delay(int c, bool second) {
    OutputRecord o = output_record(second && g.PM_DISPLAY_MODE > 4);
    double rate = g.V_Rate_Buffer[g.PM_DISPLAY_MODE == kDualOutputMode && second ? 1 : 0];
    double vs = o.total_lines;
    double it = g.PI_VTOTAL[c];
    if (!has_pixel_clock(o) || g.PI_FV[c] == 0 || !(rate > 0) || vs <= 0 || it <= 0)
        return kMinimumDelay;

    double fv = g.PI_FV[c] / 100.0;
    double ivst = g.PI_ACT_VST[c];
    double ivw = g.PI_ACT_VW[c];
    // Start and end of the output's active area against the input's, in
    // seconds after the respective vertical sync.
    double d1 = o.active_start / vs / rate - ivst / it / fv;
    double d2 = (o.active_start + o.active_height) / vs / rate - (ivst + ivw) / it / fv;
    double d = std::min(d1, d2);
    double s = g.PI_SCAN_MODE[c] != 0 ? read_C812(kDeintWideMode, c) : 0;
    double e = s * (4.0 / it / fv) - d;
    double x = e / (8.0 / rate / vs);                  // lag in units of 8 output lines
    double n = std::trunc(vs * 0.1 * 0.125 + x + 0.5); // a tenth of a frame as margin
    double limit = std::trunc((vs - 20.0) * 0.125);
    double result = n < kMinimumDelay ? kMinimumDelay : std::min(n, limit);
    // A lag beyond the limit cannot be met; a raster too short for the
    // minimum gets the minimum as well.
    if (std::trunc(x + 0.9999999) > result || !(result >= kMinimumDelay))
        return kMinimumDelay;
    return static_cast<int>(result);
}

} // namespace

void set_flddly(int second, int channel) {
    int c = channel_index(channel);
    write_C812(kFrameDelay, frame_delay(c, second != 0), c);
}

} // namespace c812
