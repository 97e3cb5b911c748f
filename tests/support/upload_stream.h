// What a host sends to upload a file: the 1024-byte blocks with the 128-byte
// header, and files of the kinds the board accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace c812::test {

// Sum of the bytes modulo 65536.
std::uint16_t upload_checksum(const std::string& file);
// The blocks for file, with the size and checksum a header carries (by
// default the file's own). Header bytes the board does not read and the
// padding of the last block are filled with 0xA5, so that a board keeping
// them is caught.
std::vector<std::string> upload_blocks(const std::string& file);
std::vector<std::string> upload_blocks(const std::string& file, std::uint32_t size,
                                       std::uint16_t checksum);
// A file of exactly size bytes that opens with the ELF header of the running
// test program (a program for this machine), or with that header marked as
// relocatable (a kernel module for this machine); size must hold the header.
std::string native_program(std::size_t size);
std::string native_kernel_module(std::size_t size);
// A mode table of exactly size bytes (at least 50) that the loader reads:
// a header line and rows of one format, lines filled out with blanks.
std::string mode_table_of_size(std::size_t size);
// Bytes 0..n-1 in a pattern with every byte value.
std::string pattern_bytes(std::size_t n, unsigned seed = 1);

} // namespace c812::test
