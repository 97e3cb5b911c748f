// Default input and output windows of a channel from the measured input,
// the panel, the display mode and the scaling mode. Programs no register.
#pragma once

#include <cstdint>

namespace c812 {

// (a · b) ÷ d formed in 64 bits, so that window products of large panel and
// input sizes cannot overflow; truncated toward zero, 0 when d is 0.
inline int product_quotient(std::int64_t a, std::int64_t b, std::int64_t d) {
    return d == 0 ? 0 : static_cast<int>(a * b / d);
}

void calc_input_window_init(int channel);
void calc_display_window_init(int channel);
void calc_display_window_p2();

} // namespace c812
