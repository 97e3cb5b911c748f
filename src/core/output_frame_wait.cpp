#include "core/output_frame_wait.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"

namespace c812 {
namespace {

constexpr int kOutputFrameBit = 0x04;
constexpr int kMaxPolls = 150;
constexpr int kPollIntervalUs = 100;

} // namespace

void wait1_povs() {
    write_C812(kOutputFrameArm, 0xF4, 0);
    poll_C812(kInputChangeStatus, 0, kOutputFrameBit, kOutputFrameBit, kMaxPolls, kPollIntervalUs);
}

} // namespace c812
