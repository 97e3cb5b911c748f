// Device-node seam: the control code opens and drives the board's character
// devices only through this interface, so the same request records reach the
// real drivers on the board and the simulated board in tests.
#pragma once

namespace c812 {

class Devices {
  public:
    virtual ~Devices() = default;
    // Same contract as the system calls: a descriptor or -1; 0 or -1.
    virtual int open(const char* path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int close(int fd) = 0;
};

} // namespace c812
