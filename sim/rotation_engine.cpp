#include "sim/rotation_engine.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

namespace c812::sim {
namespace {

constexpr int kControlBank = 0x01;
constexpr int kMode = 0x67;
constexpr std::uint8_t kOn = 0x01;
constexpr std::uint8_t kCounterClockwise = 0x02;
constexpr int kLines = 0x68;
constexpr int kLength = 0x6A;
constexpr int kMemoryBank = 0x0B;
constexpr int kFrom[4] = {0x5C, 0x60, 0x64, 0x68};
constexpr int kTo[4] = {0x6C, 0x70, 0x74, 0x78};
constexpr int kFromPitch = 0x7C;
constexpr int kToPitch = 0x7D;
constexpr std::uint32_t kPitchUnit = 512;
constexpr int kBytesPerPixel = 4;
constexpr int kBlock = 64;
// Bounds a turn programmed with nonsense.
constexpr int kMaxSize = 4096;

int up_to_block(int x) {
    return (x + kBlock - 1) / kBlock * kBlock;
}

} // namespace

// A turned frame: output line j holds input column j (clockwise) or column
// length - 1 - j counted from the block-rounded end (counter-clockwise).
class RotationEngine::Turned : public DeferredWrite {
  public:
    Turned(const Turn& t, std::uint32_t to, std::vector<std::uint8_t> source)
        : turn_(t), to_(to), source_(std::move(source)) {}

    std::vector<DdrMemory::Extent> extents() const {
        std::vector<DdrMemory::Extent> e;
        for (int j = 0; j < turn_.length; ++j)
            e.push_back({row_address(j), row_bytes()});
        return e;
    }

    void fill(std::uint32_t address, std::span<std::uint8_t> bytes) const override {
        for (int j = 0; j < turn_.length; ++j)
            DdrMemory::run_within(
                row_address(j), row_bytes(), address, bytes,
                [&](std::uint32_t k, std::span<std::uint8_t> out) { put(j, k, out); });
    }

  private:
    std::uint32_t row_bytes() const {
        return static_cast<std::uint32_t>(turn_.lines) * kBytesPerPixel;
    }
    // Where the turned input column j lies.
    std::uint32_t row_address(int j) const {
        if (turn_.counter_clockwise)
            return (to_ + static_cast<std::uint32_t>(up_to_block(turn_.length) - 1 - j) *
                              turn_.to_pitch) &
                   DdrMemory::kAddressMask;
        return (to_ + static_cast<std::uint32_t>(j) * turn_.to_pitch +
                static_cast<std::uint32_t>(up_to_block(turn_.lines) - turn_.lines) *
                    kBytesPerPixel) &
               DdrMemory::kAddressMask;
    }
    // Turned row j's bytes from byte k on into out.
    void put(int j, std::uint32_t k, std::span<std::uint8_t> out) const {
        for (std::uint8_t& byte : out) {
            const auto q = static_cast<int>(k / kBytesPerPixel);
            const int line = turn_.counter_clockwise ? q : turn_.lines - 1 - q;
            byte =
                source_[(static_cast<std::size_t>(line) * static_cast<std::size_t>(turn_.length) +
                         static_cast<std::size_t>(j)) *
                            kBytesPerPixel +
                        k % kBytesPerPixel];
            ++k;
        }
    }

    Turn turn_;
    std::uint32_t to_;
    std::vector<std::uint8_t> source_; // the input frame, line by line, without padding
};

RotationEngine::Turn RotationEngine::programmed(int channel) const {
    const int control = channel_bank(kControlBank, channel);
    const int memory = channel_bank(kMemoryBank, channel);
    Turn t;
    const std::uint8_t mode = registers_.get(control, kMode);
    t.on = (mode & kOn) != 0;
    if (!t.on)
        return t;
    t.counter_clockwise = (mode & kCounterClockwise) != 0;
    for (std::size_t k = 0; k < 4; ++k) {
        t.from[k] = registers_.word(memory, kFrom[k], 4) & DdrMemory::kAddressMask;
        t.to[k] = registers_.word(memory, kTo[k], 4) & DdrMemory::kAddressMask;
    }
    t.from_pitch = registers_.get(memory, kFromPitch) * kPitchUnit;
    t.to_pitch = registers_.get(memory, kToPitch) * kPitchUnit;
    t.lines = std::min(static_cast<int>(registers_.word(control, kLines, 2)), kMaxSize);
    t.length = std::min(static_cast<int>(registers_.word(control, kLength, 2)), kMaxSize);
    return t;
}

void RotationEngine::update() {
    const bool memory_changed = ddr_.changes() != memory_seen_;
    for (int c = 0; c < kChannels; ++c) {
        const Turn t = programmed(c);
        Turn& last = turned_[static_cast<std::size_t>(c)];
        if (t.on && t.lines > 0 && t.length > 0 && (memory_changed || t != last))
            for (int k = 0; k < 4; ++k)
                turn(t, k);
        last = t;
    }
    memory_seen_ = ddr_.changes();
}

void RotationEngine::turn(const Turn& t, int buffer) {
    const auto k = static_cast<std::size_t>(buffer);
    // Buffers that an earlier one of the four repeats are turned once.
    for (std::size_t i = 0; i < k; ++i)
        if (t.from[i] == t.from[k] && t.to[i] == t.to[k])
            return;
    const std::size_t line_bytes = static_cast<std::size_t>(t.length) * kBytesPerPixel;
    std::vector<std::uint8_t> source;
    source.reserve(line_bytes * static_cast<std::size_t>(t.lines));
    for (int i = 0; i < t.lines; ++i) {
        const std::vector<std::uint8_t> line = ddr_.read(
            (t.from[k] + static_cast<std::uint32_t>(i) * t.from_pitch) & DdrMemory::kAddressMask,
            line_bytes);
        source.insert(source.end(), line.begin(), line.end());
    }
    auto turned = std::make_shared<const Turned>(t, t.to[k], std::move(source));
    ddr_.defer(turned, turned->extents());
}

} // namespace c812::sim
