// The board's device nodes through the system calls.
#pragma once

#include "platform/devices.h"

namespace c812 {

class LinuxDevices : public Devices {
  public:
    int open(const char* path, int flags) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int close(int fd) override;
};

} // namespace c812
