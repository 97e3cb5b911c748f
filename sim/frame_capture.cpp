#include "sim/frame_capture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace c812::sim {
namespace {

constexpr int kCaptureBank[kChannels] = {0x07, 0x12};
constexpr int kMemoryBank[kChannels] = {0x0B, 0x16};

struct CaptureRegister {
    int bank_of_channel0;
    int reg;
    int width;
};

constexpr int kHStart = 0x18;
constexpr int kWidth = 0x1A;
constexpr int kVStart = 0x1C;
constexpr int kHeight = 0x1E;
constexpr int kHDownEnable = 0x44;
constexpr int kHDownRatio = 0x47;
constexpr int kVDownEnable = 0x49;
constexpr int kVDownRatio = 0x4C;
constexpr int kWriteAddress[4] = {0x18, 0x1C, 0x20, 0x24};
constexpr int kWritePitch = 0x29;

constexpr CaptureRegister kRegisters[] = {
    {0x07, kHStart, 2},          {0x07, kWidth, 2},           {0x07, kVStart, 2},
    {0x07, kHeight, 2},          {0x07, kHDownEnable, 1},     {0x07, kHDownRatio, 2},
    {0x07, kVDownEnable, 1},     {0x07, kVDownRatio, 2},      {0x0B, kWriteAddress[0], 4},
    {0x0B, kWriteAddress[1], 4}, {0x0B, kWriteAddress[2], 4}, {0x0B, kWriteAddress[3], 4},
    {0x0B, kWritePitch, 1},
};

constexpr int kUpdateBank = 0x00;
constexpr int kUpdateControl = 0x04;
constexpr std::uint32_t kGroupBegin = 0x4924;

constexpr int kMemoryPortBank = 0x00;
constexpr int kReadControl = 0x2B;
constexpr std::uint8_t kStartRead = 0x01;

// The capture starts this many pixels after the first active pixel it is given.
constexpr int kCaptureLead = 3;
constexpr std::uint64_t kUnit = 65536;
constexpr int kPitchUnit = 512;
constexpr int kBytesPerPixel = 4;
// Bounds a capture programmed with nonsense.
constexpr int kMaxLines = 4096;

constexpr int kBars = 8;
// Colour bars from white to black: which components each bar lights.
constexpr bool kBarRed[kBars] = {true, true, false, false, true, true, false, false};
constexpr bool kBarGreen[kBars] = {true, true, true, true, false, false, false, false};
constexpr bool kBarBlue[kBars] = {true, false, true, false, true, false, true, false};
constexpr int kPortLevel[kInputPorts] = {0xC0, 0xA0, 0x80, 0x60};
constexpr int kPositionBits = 0x1F;

// The picture's bands, in tenths of its height: colour bars from the top, a
// grey ramp across the width from 6/10, a label from 8/10.
constexpr int kBands = 10;
constexpr int kRampTop = 6;
constexpr int kLabelTop = 8;

// 5 x 7 glyphs of the label's characters, one row of five bits a byte.
struct Glyph {
    char c;
    std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
    {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = 6;   // a blank column between characters
constexpr int kLabelUnits = 10; // label band height in font units
constexpr std::uint8_t kLabelInk = 0xFF;

bool glyph_dot(char c, int column, int row) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return (g.rows[row] >> (kGlyphWidth - 1 - column)) & 1;
    return false;
}

// "PORT n" and the port's format ("1920x1080p60"), white on black.
Pixel label_pixel(const VideoTiming& timing, int port, int x, int y, int band_height) {
    const int unit = std::max(1, band_height / kLabelUnits);
    const int gx = x / unit - 2;
    const int gy = y / unit - (kLabelUnits - kGlyphHeight) / 2;
    if (gx < 0 || gy < 0 || gy >= kGlyphHeight)
        return {0, 0, 0};
    char text[48];
    std::snprintf(text, sizeof text, "PORT %d  %dx%d%c%.4g", port, timing.width, timing.height,
                  timing.interlaced ? 'i' : 'p', timing.rate);
    const std::size_t index = static_cast<std::size_t>(gx / kCellWidth);
    const int column = gx % kCellWidth;
    if (index >= std::strlen(text) || column >= kGlyphWidth || !glyph_dot(text[index], column, gy))
        return {0, 0, 0};
    return {kLabelInk, kLabelInk, kLabelInk};
}

int channel_of_bank(int bank) {
    for (int c = 0; c < kChannels; ++c)
        if (bank == kCaptureBank[c] || bank == kMemoryBank[c])
            return c;
    return -1;
}

int bank_for(int bank_of_channel0, int channel) {
    return bank_of_channel0 == kCaptureBank[0] ? kCaptureBank[channel] : kMemoryBank[channel];
}

// Input units per memory unit when the down-scaler of that direction is on.
std::uint64_t step(const RegisterFile& registers, int bank, int enable, int ratio) {
    const std::uint64_t q = registers.word(bank, ratio, 2);
    if (registers.get(bank, enable) == 0 || q == 0)
        return kUnit;
    return kUnit * kUnit / q;
}

Pixel pixel_at(const VideoTiming& timing, int port, std::int64_t x, std::int64_t y) {
    if (x > INT_MAX || y > INT_MAX)
        return {0, 0, 0};
    return test_pixel(timing, port, static_cast<int>(x), static_cast<int>(y));
}

} // namespace

Pixel test_pixel(const VideoTiming& timing, int port, int x, int y) {
    if (x < 0 || y < 0 || x >= timing.width || y >= timing.height || port < 0 ||
        port >= kInputPorts)
        return {0, 0, 0};
    const int ramp_top = timing.height * kRampTop / kBands;
    const int label_top = timing.height * kLabelTop / kBands;
    if (y >= label_top)
        return label_pixel(timing, port, x, y - label_top, timing.height - label_top);
    if (y >= ramp_top) {
        const auto grey = static_cast<std::uint8_t>(
            timing.width > 1 ? static_cast<long long>(x) * 255 / (timing.width - 1) : 0);
        return {grey, grey, grey};
    }
    int bar = static_cast<int>(static_cast<long long>(x) * kBars / timing.width);
    int level = kPortLevel[port];
    auto component = [level](bool lit, int position) {
        return static_cast<std::uint8_t>((lit ? level : 0) | (position & kPositionBits));
    };
    return {component(kBarBlue[bar], 0), component(kBarGreen[bar], y), component(kBarRed[bar], x)};
}

void FrameCapture::attach(RegisterRoutes& routes, RegisterBehaviour& memory_port) {
    for (int c = 0; c < kChannels; ++c)
        for (const CaptureRegister& r : kRegisters)
            routes.route(bank_for(r.bank_of_channel0, c), r.reg, r.width, *this);
    routes.route(kUpdateBank, kUpdateControl, 2, *this);
    memory_port_ = &memory_port;
    routes.route(kMemoryPortBank, kReadControl, *this);
}

std::uint8_t FrameCapture::read(int bank, int reg, std::uint8_t stored) {
    if (bank == kMemoryPortBank && reg == kReadControl)
        return memory_port_->read(bank, reg, stored);
    return stored;
}

void FrameCapture::written(int bank, int reg, std::uint8_t value) {
    if (bank == kMemoryPortBank && reg == kReadControl) {
        if (value & kStartRead)
            update();
        memory_port_->written(bank, reg, value);
        return;
    }
    if (bank == kUpdateBank && reg == kUpdateControl + 1) {
        const bool opening = registers_.word(kUpdateBank, kUpdateControl, 2) == kGroupBegin;
        in_group_ = false;
        refresh();
        in_group_ = opening;
        return;
    }
    const int channel = channel_of_bank(bank);
    if (channel < 0)
        return;
    for (const CaptureRegister& r : kRegisters)
        if (bank == bank_for(r.bank_of_channel0, channel) && reg == r.reg + r.width - 1)
            refresh(channel);
}

void FrameCapture::refresh() {
    for (int c = 0; c < kChannels; ++c)
        refresh(c);
}

// A frozen channel (capture width 0) keeps the frame it had.
void FrameCapture::refresh(int channel) {
    if (in_group_)
        return;
    if (registers_.word(kCaptureBank[channel], kWidth, 2) != 0)
        captured_[static_cast<std::size_t>(channel)] = programmed(channel);
}

void FrameCapture::update() {
    refresh();
    for (std::size_t c = 0; c < captured_.size(); ++c) {
        if (captured_[c] == written_[c])
            continue;
        write_out(captured_[c]);
        written_[c] = captured_[c];
    }
}

Pixel FrameCapture::test_pixel(int port, int x, int y) const {
    const Signal& signal = inputs_.port(port);
    return signal ? sim::test_pixel(*signal, port, x, y) : Pixel{0, 0, 0};
}

FrameCapture::Frame FrameCapture::programmed(int channel) const {
    const int cap = kCaptureBank[channel];
    const int mem = kMemoryBank[channel];
    Frame f;
    f.signal = inputs_.channel_signal(channel);
    f.port = inputs_.port_of_channel(channel);
    const int first_pixel = f.signal ? f.signal->hstart : 0;
    const int first_line = f.signal ? f.signal->vstart : 0;
    const int fields = f.signal && f.signal->interlaced ? 2 : 1;
    f.x0 = static_cast<int>(registers_.word(cap, kHStart, 2)) - kCaptureLead - first_pixel;
    f.y0 = static_cast<int>(registers_.word(cap, kVStart, 2)) - first_line;
    f.pixels = static_cast<int>(registers_.word(cap, kWidth, 2));
    f.lines = static_cast<int>(registers_.word(cap, kHeight, 2)) * fields;
    f.h_step = step(registers_, cap, kHDownEnable, kHDownRatio);
    f.v_step = step(registers_, cap, kVDownEnable, kVDownRatio);
    for (std::size_t i = 0; i < f.buffers.size(); ++i)
        f.buffers[i] = registers_.word(mem, kWriteAddress[i], 4) & DdrMemory::kAddressMask;
    f.pitch = static_cast<std::uint32_t>(registers_.get(mem, kWritePitch)) * kPitchUnit;
    return f;
}

void FrameCapture::write_out(const Frame& f) {
    if (!f.signal || f.pitch == 0)
        return;
    const int pixels = std::min<int>(f.pixels, static_cast<int>(f.pitch / kBytesPerPixel));
    std::vector<std::uint8_t> line(static_cast<std::size_t>(pixels) * kBytesPerPixel);
    for (int n = 0; n < kMaxLines; ++n) {
        const std::uint64_t down = static_cast<std::uint64_t>(n) * f.v_step / kUnit;
        if (down >= static_cast<std::uint64_t>(std::max(f.lines, 0)))
            break;
        const std::int64_t y = f.y0 + static_cast<std::int64_t>(down);
        for (int i = 0; i < pixels; ++i) {
            const std::uint64_t across = static_cast<std::uint64_t>(i) * f.h_step / kUnit;
            const Pixel p =
                pixel_at(*f.signal, f.port, f.x0 + static_cast<std::int64_t>(across), y);
            std::uint8_t* bytes = &line[static_cast<std::size_t>(i) * kBytesPerPixel];
            bytes[0] = p.blue;
            bytes[1] = p.green;
            bytes[2] = p.red;
            bytes[3] = 0;
        }
        // A still picture stands in every buffer; buffers that coincide are written once.
        for (std::size_t b = 0; b < f.buffers.size(); ++b) {
            if (std::find(f.buffers.begin(), f.buffers.begin() + b, f.buffers[b]) !=
                f.buffers.begin() + b)
                continue;
            ddr_.write(f.buffers[b] + static_cast<std::uint32_t>(n) * f.pitch, line);
        }
    }
}

} // namespace c812::sim
