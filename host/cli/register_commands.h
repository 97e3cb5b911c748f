#pragma once
// reg, i2c and raw: the chip's registers, the I2C devices and raw frames.
#include "tool_context.h"

namespace c812::host {

void add_reg(Tool& t);
void add_i2c(Tool& t);
void add_raw(Tool& t);

} // namespace c812::host
