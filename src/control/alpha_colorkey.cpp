#include "control/alpha_colorkey.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "pipeline/picture_builder.h"

#include <algorithm>
#include <cstdint>

namespace c812 {
namespace {

// The whole mixer control register: this also clears the colour-key bits,
// which the next build sets again.
void begin_alpha_update() {
    write_C812(kUpdateControl, kUpdateGroupBegin, 0);
    write_C812(kMixerControl, 1, 0);
}

void end_alpha_update() {
    write_C812(kUpdateControl, kUpdateGroupEnd, 0);
}

int low_byte(int a) {
    return a & 0xFF;
}

int high_byte(int a) {
    // The mask comes before the shift, so an oversized alpha cannot spill past bit 15: 0x180
    // becomes 0x8000.
    return (a & 0xFF) << 8;
}

// Channel 1's alpha and channel 0's share of the alpha total; a total below
// channel 1's alpha has no share to give, and the register keeps its value.
void write_overlap_pair() {
    int a2 = g.PM_ALPHA[1];
    int m = g.PM_ALPHA_MAX;
    // With a total of 128 and channel 1 at 28, channel 0 gets 100 and the register 0x1C64.
    if (a2 <= m)
        write_C812(kAlphaOverlap, high_byte(a2) | low_byte(m - a2), 0);
}

void write_channel_alpha(int c, int a) {
    if (c == 0)
        write_C812(kAlphaChannel0, low_byte(a), 0);
    else
        write_C812(kAlphaChannel1, high_byte(a), 0);
}

// Every step waits this much less than its share of the fade.
constexpr std::int64_t kStepCostUs = 45;

} // namespace

void Set_CH1_Full_Area_Alpha(int a, int max) {
    g.PM_ALPHA[0] = a;
    g.PM_ALPHA_MAX = max;
    Full_Area_Alpha();
}
void Set_CH2_Full_Area_Alpha(int a, int max) {
    g.PM_ALPHA[1] = a;
    g.PM_ALPHA_MAX = max;
    Full_Area_Alpha();
}
void Set_CH1_Not_Overlay_Area_Alpha(int a) {
    g.PM_ALPHA_NOT_OVERLAY[0] = a;
    Not_Overlay_Area_Alpha();
}
void Set_CH2_Not_Overlay_Area_Alpha(int a) {
    g.PM_ALPHA_NOT_OVERLAY[1] = a;
    Not_Overlay_Area_Alpha();
}
void Set_CH1_Overlay_Area_Alpha(int a) {
    g.PM_ALPHA_OVERLAY[0] = a;
    Overlay_Area_Alpha();
}
void Set_CH2_Overlay_Area_Alpha(int a) {
    g.PM_ALPHA_OVERLAY[1] = a;
    Overlay_Area_Alpha();
}
void Set_Outside_Of_CH1_And_CH2_Area_Alpha(int a) {
    g.PM_ALPHA_OUTSIDE_OF_CH1_CH2 = a;
    Outside_Of_CH1_CH2_Area_Alpha();
}
void Set_PIPMode_Layer_Full_Area_Alpha(int c, int a, int max) {
    int k = channel_index(c);
    g.PM_ALPHA[k] = a;
    // The total is shared by both channels, so a max given for one also counts in the other's next
    // overlap write.
    g.PM_ALPHA_MAX = max;
    PIPMode_Layer_Full_Area_Alpha(k);
}
void Set_STDMode_Layer_Full_Area_Alpha(int c, int a) {
    int k = channel_index(c);
    g.PM_ALPHA[k] = a;
    STDMode_Layer_Full_Area_Alpha(k);
}

void Set_CH1CH2_FadeInFadeOut_Time(int t) {
    g.PM_FADE_IN_FADE_OUT_TIME = t;
}

void Set_CH1CH2_Full_Area_Alpha_Fade_In_Fade_Out(int dir, int end, int t) {
    if (dir != 0 && dir != 1)
        return;
    int& out = g.PM_ALPHA[dir];
    int& in = g.PM_ALPHA[1 - dir];
    const bool timed = t > 0;
    // A timed fade takes at least one step, which also keeps the divisor of the step size below
    // from being 0.
    const int steps = !timed ? end : std::max(end, 1);
    std::int64_t pause_us = 0;
    // Tenths of a second become microseconds, less the cost of the steps: t = 10 and end = 100
    // give (1000000 - 4500) / 100 = 9955 per step. A very short fade can come out negative, and
    // the loop then runs without sleeping.
    if (timed && end > 0)
        pause_us = (std::int64_t{t} * 100000 - kStepCostUs * end) / end;
    int step = 1;
    // The outgoing alpha falls faster when it starts above the incoming one. From 128 with 50
    // steps, 128 / 50 is 2 with remainder 28, so the step becomes 3 and the alpha reaches 0 early
    // and stays there.
    if (timed && in < out)
        step = out / steps + (out % steps > 4 ? 1 : 0);
    for (int i = 0; i < steps; ++i) {
        // The last step sets the end values outright, so whatever the rounded step size left over
        // disappears here.
        if (i == steps - 1) {
            out = 0;
            in = end;
        } else {
            out = out - step <= 0 ? 0 : out - step;
            in = in + 1 > end ? end : in + 1;
        }
        Full_Area_Alpha();
        if (pause_us > 0)
            g.os.clock->sleep_us(pause_us);
    }
}

// The key is a single set of values; c only picks the channel whose build programs it.
void Set_ColorKeyOnOff(int c, int side, int on) {
    g.PM_COLOR_KEY = on;
    g.PM_COLOR_KEY_IN_OUT_SIDE = side;
    build_picture(channel_index(c));
}
void Set_ColorKeyRed(int c, int min, int max) {
    g.PM_COLOR_KEY_RED_MIN = min;
    g.PM_COLOR_KEY_RED_MAX = max;
    build_picture(channel_index(c));
}
void Set_ColorKeyGreen(int c, int min, int max) {
    g.PM_COLOR_KEY_GREEN_MIN = min;
    g.PM_COLOR_KEY_GREEN_MAX = max;
    build_picture(channel_index(c));
}
void Set_ColorKeyBlue(int c, int min, int max) {
    g.PM_COLOR_KEY_BLUE_MIN = min;
    g.PM_COLOR_KEY_BLUE_MAX = max;
    build_picture(channel_index(c));
}
void Set_ColorKeyAlpha(int c, int a) {
    g.PM_COLOR_KEY_ALPHA = a;
    build_picture(channel_index(c));
}

void Full_Area_Alpha() {
    begin_alpha_update();
    write_overlap_pair();
    write_channel_alpha(0, g.PM_ALPHA[0]);
    write_channel_alpha(1, g.PM_ALPHA[1]);
    end_alpha_update();
}

void PIPMode_Layer_Full_Area_Alpha(int c) {
    begin_alpha_update();
    // Another channel number still opens and closes the group, and so still rewrites the mixer
    // control register, but changes no alpha.
    if (c == 0 || c == 1) {
        write_overlap_pair();
        write_channel_alpha(c, g.PM_ALPHA[c]);
    }
    end_alpha_update();
}

void STDMode_Layer_Full_Area_Alpha(int c) {
    begin_alpha_update();
    if (c == 0 || c == 1) {
        // Reading the register first preserves the other channel's half: 0x4020 with alpha 0x80
        // becomes 0x4080 for channel 0 and 0x8020 for channel 1.
        int overlap = read_C812(kAlphaOverlap, 0);
        int a = g.PM_ALPHA[c];
        // Only this channel's byte of the overlap register changes.
        write_C812(kAlphaOverlap,
                   c == 0 ? (overlap & 0xFF00) | low_byte(a) : low_byte(overlap) | high_byte(a), 0);
        write_channel_alpha(c, a);
    }
    end_alpha_update();
}

// These are the same two registers the full-area functions write, so the latest call decides what
// the mixer shows.
void Not_Overlay_Area_Alpha() {
    write_channel_alpha(0, g.PM_ALPHA_NOT_OVERLAY[0]);
    write_channel_alpha(1, g.PM_ALPHA_NOT_OVERLAY[1]);
}

// Channel 0's byte is its own stored alpha here, not a remainder of the total as in
// write_overlap_pair.
void Overlay_Area_Alpha() {
    write_C812(kAlphaOverlap, high_byte(g.PM_ALPHA_OVERLAY[1]) | low_byte(g.PM_ALPHA_OVERLAY[0]),
               0);
}

void Outside_Of_CH1_CH2_Area_Alpha() {
    write_C812(kAlphaOutside, g.PM_ALPHA_OUTSIDE_OF_CH1_CH2, 0);
}

} // namespace c812
