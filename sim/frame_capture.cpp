#include "sim/frame_capture.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <span>
#include <vector>

namespace c812::sim {
namespace {

constexpr int kCaptureBank[kChannels] = {0x07, 0x12};
constexpr int kMemoryBank[kChannels] = {0x0B, 0x16};

// A register given by its channel 0 bank; bank_for finds the same register for either channel.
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
    // The ratio is in 1/65536 of an input unit: 32768 gives a step of 131072, two input pixels per
    // memory pixel. A ratio of 0 counts as no scaling, which also avoids dividing by zero.
    const std::uint64_t q = registers.word(bank, ratio, 2);
    if (registers.get(bank, enable) == 0 || q == 0)
        return kUnit;
    return kUnit * kUnit / q;
}

Pixel pixel_at(const TestPicture& picture, std::int64_t x, std::int64_t y) {
    // Checked before narrowing to int. The frame origin is an int and the scaled offset added to
    // it is not negative, so only the upper limit can be exceeded.
    if (x > INT_MAX || y > INT_MAX)
        return {0, 0, 0};
    return picture.at(static_cast<int>(x), static_cast<int>(y));
}

} // namespace

void FrameCapture::attach(RegisterRoutes& routes) {
    for (int c = 0; c < kChannels; ++c)
        for (const CaptureRegister& r : kRegisters)
            routes.route(bank_for(r.bank_of_channel0, c), r.reg, r.width, *this);
    routes.route(kUpdateBank, kUpdateControl, 2, *this);
    memory_port_ = &routes.chain(kMemoryPortBank, kReadControl, *this);
}

std::uint8_t FrameCapture::read(int bank, int reg, std::uint8_t stored) {
    if (bank == kMemoryPortBank && reg == kReadControl)
        return memory_port_->read(bank, reg, stored);
    return stored;
}

void FrameCapture::written(int bank, int reg, std::uint8_t value) {
    if (bank == kMemoryPortBank && reg == kReadControl) {
        // Must precede forwarding the write, or the read it starts could fetch an outdated frame.
        if (value & kStartRead)
            update();
        memory_port_->written(bank, reg, value);
        return;
    }
    if (bank == kUpdateBank && reg == kUpdateControl + 1) {
        // Acts on the high byte, when the 16-bit control word is complete. Refreshing with
        // in_group_ cleared takes in whatever a finished group changed, or the settings as they
        // stood before a new one. Only then does the group begin to hold back further changes.
        const bool opening = registers_.word(kUpdateBank, kUpdateControl, 2) == kGroupBegin;
        in_group_ = false;
        refresh();
        in_group_ = opening;
        return;
    }
    const int channel = channel_of_bank(bank);
    if (channel < 0)
        return;
    // Waits for the highest byte of a register, so a half-written value is not captured: the width
    // at 0x1A takes effect with the write to 0x1B.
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
    // This also holds for the refresh in update(), so a memory read inside a group still sees the
    // frames from before it.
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
    rotation_.update();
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
    // Makes the origin relative to the active picture: a start of 123 with hstart 120 gives x0 =
    // 0, and an earlier start gives a negative x0.
    f.x0 = static_cast<int>(registers_.word(cap, kHStart, 2)) - kCaptureLead - first_pixel;
    f.y0 = static_cast<int>(registers_.word(cap, kVStart, 2)) - first_line;
    f.pixels = static_cast<int>(registers_.word(cap, kWidth, 2));
    // The height register counts the lines of one field, so 240 on an interlaced signal means 480
    // picture lines.
    f.lines = static_cast<int>(registers_.word(cap, kHeight, 2)) * fields;
    f.h_step = step(registers_, cap, kHDownEnable, kHDownRatio);
    f.v_step = step(registers_, cap, kVDownEnable, kVDownRatio);
    for (std::size_t i = 0; i < f.buffers.size(); ++i)
        f.buffers[i] = registers_.word(mem, kWriteAddress[i], 4) & DdrMemory::kAddressMask;
    // A register value of 15 gives 7680 bytes a line, room for 1920 pixels. With 0 the frame is
    // not written at all.
    f.pitch = static_cast<std::uint32_t>(registers_.get(mem, kWritePitch)) * kPitchUnit;
    return f;
}

class FrameCapture::Picture : public DeferredWrite {
  public:
    // A frame with a signal.
    explicit Picture(const Frame& f) : frame_(f), picture_(*f.signal, f.port) {
        // A line is cut at the pitch so that it cannot run into the next line of its buffer.
        pixels_ = std::clamp<int>(f.pixels, 0, static_cast<int>(f.pitch / kBytesPerPixel));
        const auto shown = static_cast<std::uint64_t>(std::max(f.lines, 0));
        while (lines_ < kMaxLines && static_cast<std::uint64_t>(lines_) * f.v_step / kUnit < shown)
            ++lines_;
        // A still picture stands in every buffer; buffers that coincide are written once.
        for (std::uint32_t b : f.buffers)
            if (std::find(buffers_.begin(), buffers_.end(), b) == buffers_.end())
                buffers_.push_back(b);
    }

    // Line by line, each line into every buffer: the order in which
    // overlapping buffers overwrite each other.
    std::vector<DdrMemory::Extent> extents() const {
        std::vector<DdrMemory::Extent> e;
        for (int n = 0; n < lines_; ++n)
            for (std::uint32_t b : buffers_)
                e.push_back({line_address(b, n), line_bytes()});
        return e;
    }

    void fill(std::uint32_t address, std::span<std::uint8_t> bytes) const override {
        for (int n = 0; n < lines_; ++n)
            for (std::uint32_t b : buffers_)
                DdrMemory::run_within(
                    line_address(b, n), line_bytes(), address, bytes,
                    [&](std::uint32_t k, std::span<std::uint8_t> out) { put(n, k, out); });
    }

  private:
    std::uint32_t line_bytes() const {
        return static_cast<std::uint32_t>(pixels_) * kBytesPerPixel;
    }
    std::uint32_t line_address(std::uint32_t buffer, int n) const {
        return (buffer + static_cast<std::uint32_t>(n) * frame_.pitch) & DdrMemory::kAddressMask;
    }

    Pixel pixel(int n, int i) const {
        const std::uint64_t down = static_cast<std::uint64_t>(n) * frame_.v_step / kUnit;
        const std::uint64_t across = static_cast<std::uint64_t>(i) * frame_.h_step / kUnit;
        return pixel_at(picture_, frame_.x0 + static_cast<std::int64_t>(across),
                        frame_.y0 + static_cast<std::int64_t>(down));
    }

    // Line n's bytes from byte k on into out.
    void put(int n, std::uint32_t k, std::span<std::uint8_t> out) const {
        for (std::size_t done = 0; done < out.size();) {
            const Pixel p = pixel(n, static_cast<int>(k / kBytesPerPixel));
            const std::uint8_t px[kBytesPerPixel] = {p.blue, p.green, p.red, 0};
            for (std::uint32_t c = k % kBytesPerPixel; c < kBytesPerPixel && done < out.size();
                 ++c, ++k)
                out[done++] = px[c];
        }
    }

    Frame frame_;
    TestPicture picture_;
    int pixels_ = 0; // memory pixels a line
    int lines_ = 0;  // memory lines
    std::vector<std::uint32_t> buffers_;
};

void FrameCapture::write_out(const Frame& f) {
    // Without a signal nothing is written, so memory keeps the last picture. Picture also
    // dereferences the signal and depends on this check.
    if (!f.signal || f.pitch == 0)
        return;
    auto picture = std::make_shared<const Picture>(f);
    // The memory shares ownership of the picture until the last page waiting for it is settled or
    // a newer write replaces it.
    ddr_.defer(picture, picture->extents());
}

} // namespace c812::sim
