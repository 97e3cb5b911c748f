#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace c812::files {
namespace {

std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/a/b" gives "/a"; "/b" gives "/", where the plain substring would be empty.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int create(const std::string& path, unsigned mode) {
    ::unlink(path.c_str());
    // O_EXCL never follows a link, dangling or not; O_NOFOLLOW says so twice.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (!set_mode(fd, mode)) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

std::string temporary_name(const std::string& path) {
    return path + ".part";
}

int write_whole(const std::string& path, std::string_view bytes, unsigned mode) {
    const std::string temporary = temporary_name(path);
    int fd = create(temporary, mode);
    if (fd < 0)
        return errno;
    int error = 0;
    errno = 0;
    if (!write_all(fd, bytes.data(), bytes.size()))
        error = errno != 0 ? errno : EIO;
    if (!flush_and_close(fd) && error == 0)
        error = errno;
    if (error == 0 && !replace(temporary, path))
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

int open_read(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool write_all(int fd, const void* data, std::size_t count) {
    const auto* bytes = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that makes no progress counts as failure, which keeps the loop from spinning.
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t read_full(int fd, void* data, std::size_t count) {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop, so a short count does not tell them
        // apart.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool set_mode(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

void close(int fd) {
    if (fd >= 0)
        ::close(fd);
}

bool flush_and_close(int fd) {
    bool flushed = ::fsync(fd) == 0;
    // The close comes first in the expression so that a failed flush cannot skip it.
    return ::close(fd) == 0 && flushed;
}

bool replace(const std::string& path, const std::string& target) {
    if (std::rename(path.c_str(), target.c_str()) != 0)
        return false;
    // The complete new file is in place now, whatever follows: a directory
    // that cannot be flushed (some file systems refuse it) only leaves the
    // rename to the kernel's own write-back, and is no failure to report.
    int dir = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void remove(const std::string& path) {
    ::unlink(path.c_str());
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace c812::files
