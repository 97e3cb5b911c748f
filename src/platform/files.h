// Files on the board's storage. A file the board boots from or keeps across
// restarts is written under a temporary name, flushed to storage and moved
// into place with one atomic rename, so that a power cut leaves either the
// old file or the complete new one, never a part of either.
#pragma once

#include <cstddef>
#include <string>

namespace c812::files {

// Created empty for reading and writing (an existing file is truncated) with
// the given permission bits, whatever the umask; -1 on failure.
int create(const std::string& path, unsigned mode);
int open_read(const std::string& path);
// false unless every byte was written.
bool write_all(int fd, const void* data, std::size_t count);
// Reads until count bytes or the end of the file; the bytes read.
std::size_t read_full(int fd, void* data, std::size_t count);
void close(int fd);
// Permission bits of an open file, whatever the umask.
bool set_mode(int fd, unsigned mode);
// Flushes the file's data to storage, then closes it; false if either failed.
bool flush_and_close(int fd);
// Renames path over target in one step and flushes the directory entry. Both
// must lie in the same directory.
bool replace(const std::string& path, const std::string& target);
// Removes a file; a missing one is no error.
void remove(const std::string& path);
// Whether a file of that name exists.
bool exists(const std::string& path);

} // namespace c812::files
