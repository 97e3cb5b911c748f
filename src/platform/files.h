// Files on the board's storage. A file the board boots from or keeps across
// restarts is written under a temporary name, flushed to storage and moved
// into place with one atomic rename, so that a power cut leaves either the
// old file or the complete new one, never a part of either. The program runs
// as root on the board: a file it creates never follows a link planted at
// its name, nor truncates what such a link points at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace c812::files {

// A new empty file for reading and writing with the given permission bits,
// whatever the umask. Whatever was at that name (a stale file, a symbolic or
// hard link) is removed first, not followed or truncated; a name that
// reappears meanwhile is refused. -1 on failure, with errno set.
int create(const std::string& path, unsigned mode);
// The name a file is written under before it is renamed over path.
std::string temporary_name(const std::string& path);
// Writes bytes as the whole new content of path with the given permission
// bits: through the temporary name, flushed, renamed over path. 0 when the
// complete file is in place; else the errno of the step that failed, and
// neither the temporary file nor any change of path is left behind.
int write_whole(const std::string& path, std::string_view bytes, unsigned mode);
int open_read(const std::string& path);
// false unless every byte was written.
bool write_all(int fd, const void* data, std::size_t count);
// Reads until count bytes or the end of the file; the bytes read.
std::size_t read_full(int fd, void* data, std::size_t count);
void close(int fd);
// Permission bits of an open file, whatever the umask.
bool set_mode(int fd, unsigned mode);
// Flushes the file's data to storage, then closes it; false (with errno) if
// either failed.
bool flush_and_close(int fd);
// Renames path over target in one step (a link at target is replaced, not
// followed), then flushes the directory entry where the file system allows.
// false with errno only when the rename failed, so that target is then
// unchanged. Both must lie in the same directory.
bool replace(const std::string& path, const std::string& target);
// Removes a file; a missing one is no error.
void remove(const std::string& path);
// Whether a file of that name exists.
bool exists(const std::string& path);

} // namespace c812::files
