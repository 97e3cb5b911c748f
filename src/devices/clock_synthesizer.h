// The three pixel-clock synthesizers, programmed by a 24-bit word shifted in
// on chip GPIO lines: 0 drives output 1, 1 output 2, 2 runs at 48 MHz.
#pragma once

#include <cstdint>

namespace c812 {

// The synthesizers' reference, doubled: the base of the divider search.
inline constexpr int kSynthesizerReferenceHz = 28636360;

// Makes the serial lines outputs, all idle high, and holds pin 22 low.
void InitICS307M();
// Shifts one byte out, most significant bit first, on the synthesizer's lines.
void SendByteICS307M(int index, std::uint8_t byte);
// Sends the upper three bytes of word and latches them in the synthesizer.
void ProgramICS307M(int index, std::uint32_t word);
// Programs the clock nearest to frequency (hertz) within 1 MHz, or prints
// "No Value Set To ICS307M\r" and leaves the synthesizer as it was.
void SetClockICS307M(int index, int frequency);

} // namespace c812
