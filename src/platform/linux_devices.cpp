/*
 * Forwards each call unchanged to the system call of that name, leaving errno for the caller to
 * read.
 */
#include "platform/linux_devices.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace c812 {

int LinuxDevices::open(const char* path, int flags) {
    return ::open(path, flags);
}

int LinuxDevices::ioctl(int fd, unsigned long request, void* arg) {
    return ::ioctl(fd, request, arg);
}

int LinuxDevices::close(int fd) {
    return ::close(fd);
}

} // namespace c812
