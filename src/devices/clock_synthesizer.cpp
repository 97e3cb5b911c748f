/*
 * Turns a requested frequency into divider settings and shifts them into one of three synthesizers
 * over GPIO lines. SetClockICS307M searches the dividers and packs them into a word,
 * ProgramICS307M frames the transfer with the strobe, and SendByteICS307M clocks out the bits.
 * InitICS307M must run first, because the senders change levels but never pin directions. An index
 * outside 0 to 2 is ignored without a message.
 */
#include "devices/clock_synthesizer.h"

#include "core/print.h"
#include "devices/gpio.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace c812 {
namespace {

struct SerialLines {
    PinMask clock, data, strobe;
};

// Synthesizers 0 and 1 share clock and data; their strobes tell them apart.
constexpr SerialLines kLines[] = {
    {pin_mask(23), pin_mask(24), pin_mask(25)},
    {pin_mask(23), pin_mask(24), pin_mask(26)},
    {pin_mask(27), pin_mask(28), pin_mask(29)},
};
constexpr PinMask kHeldLow = pin_mask(22);

const SerialLines* lines_of(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kLines)) ? &kLines[index] : nullptr;
}

// TTL output level, CLK2 function F1 F0 = 10, output divided by 4.
constexpr std::uint32_t kWordBase = 0x330000;
// The multiplier field holds 12 - 8 = 4 to 519 - 8 = 511 and the reference field 3 - 2 = 1 to 70 -
// 2 = 68. They fit 9 and 7 bits, so their sum never carries into the base word.
constexpr int kMultiplierShift = 7;
constexpr int kMultiplierOffset = 8;
constexpr int kReferenceDividerOffset = 2;

constexpr int kMinReferenceDivider = 3, kMaxReferenceDivider = 70;
constexpr std::int64_t kMinMultiplier = 12, kMaxMultiplier = 519;
constexpr std::int64_t kMinVcoHz = 55000001, kMaxVcoHz = 55000001 + 344999998;
constexpr std::int64_t kMaxErrorHz = 1000000;

struct Dividers {
    int reference;
    int multiplier;
};

// Ties go to the smaller reference divider, then to the smaller multiplier.
// 64-bit arithmetic: a VCO beyond 32 bits must fail the range test, not wrap
// into it.
std::optional<Dividers> find_dividers(int frequency) {
    // Starting at the limit with a strict comparison below rejects an error of exactly 1 MHz.
    std::int64_t best_error = kMaxErrorHz;
    std::optional<Dividers> best;
    for (int r = kMinReferenceDivider; r <= kMaxReferenceDivider; ++r) {
        // The division truncates, so e and e + 1 are the multipliers on either side of the wanted
        // ratio. A zero or negative frequency gives multipliers below the minimum and so no
        // result.
        std::int64_t e = std::int64_t{4} * frequency * r / kSynthesizerReferenceHz;
        for (std::int64_t m : {e, e + 1}) {
            if (m < kMinMultiplier || m > kMaxMultiplier)
                continue;
            // The reference is divided first and truncated. For 27 MHz, r = 35 and m = 132 give
            // 818181 * 132 = 107999892, a quarter of which is 26999973, an error of 27 Hz.
            std::int64_t vco = m * (kSynthesizerReferenceHz / r);
            if (vco < kMinVcoHz || vco > kMaxVcoHz)
                continue;
            std::int64_t error = vco / 4 - frequency;
            if (error < 0)
                error = -error;
            if (error < best_error) {
                best_error = error;
                best = Dividers{r, static_cast<int>(m)};
            }
        }
    }
    return best;
}

} // namespace

void InitICS307M() {
    const PinMask order[] = {pin_mask(24), pin_mask(23), pin_mask(25), pin_mask(26),
                             pin_mask(28), pin_mask(27), pin_mask(29)};
    for (PinMask pin : order)
        C812A_GPIO_Set_Type(kGpioOutput, pin);
    C812A_GPIO_Set_Type(kGpioOutput, kHeldLow);
    for (PinMask pin : order)
        C812A_GPIO_SetBits(pin);
    C812A_GPIO_ResetBits(kHeldLow);
}

void SendByteICS307M(int index, std::uint8_t byte) {
    const SerialLines* lines = lines_of(index);
    if (lines == nullptr)
        return;
    // Data is set while the clock is low and taken on the rising edge, so the order of these calls
    // matters. Each bit leaves the clock low, ready for the next one.
    for (int bit = 7; bit >= 0; --bit) {
        if ((byte >> bit) & 1)
            C812A_GPIO_SetBits(lines->data);
        else
            C812A_GPIO_ResetBits(lines->data);
        C812A_GPIO_SetBits(lines->clock);
        C812A_GPIO_ResetBits(lines->clock);
    }
    C812A_GPIO_ResetBits(lines->data);
}

void ProgramICS307M(int index, std::uint32_t word) {
    const SerialLines* lines = lines_of(index);
    if (lines == nullptr)
        return;
    C812A_GPIO_ResetBits(lines->strobe);
    // The clock idles high after set-up; without a low first, the first
    // transfer would lose its leading bit to a missing rising edge.
    C812A_GPIO_ResetBits(lines->clock);
    // Takes bits 31 to 8, highest byte first; the lowest byte of word is never sent.
    for (int shift = 24; shift >= 8; shift -= 8)
        SendByteICS307M(index, static_cast<std::uint8_t>(word >> shift));
    // The strobe pulse comes after all 24 bits, so the synthesizer latches a complete word.
    C812A_GPIO_SetBits(lines->strobe);
    C812A_GPIO_ResetBits(lines->strobe);
}

void SetClockICS307M(int index, int frequency) {
    if (lines_of(index) == nullptr)
        return;
    std::optional<Dividers> dividers = find_dividers(frequency);
    if (!dividers) {
        print_line("No Value Set To ICS307M\r");
        return;
    }
    // For 27 MHz (reference 35, multiplier 132) this is 0x330000 + (124 << 7) + 33 = 0x333E21. The
    // shift by 8 below moves it into the upper three bytes that ProgramICS307M sends.
    std::uint32_t word =
        kWordBase +
        (static_cast<std::uint32_t>(dividers->multiplier - kMultiplierOffset) << kMultiplierShift) +
        static_cast<std::uint32_t>(dividers->reference - kReferenceDividerOffset);
    ProgramICS307M(index, word << 8);
}

} // namespace c812
