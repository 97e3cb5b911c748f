/*
 * Produces upload data for tests: a file's contents, and the block stream that carries it.
 * upload_blocks() puts a header in front of the file, pads the result to whole blocks and cuts it
 * up. The contents are repeatable, from a fixed row, a seeded pattern or the running program's own
 * ELF header.
 */
#include "support/upload_stream.h"

#include <algorithm>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace c812::test {
namespace {

constexpr std::size_t kBlock = 1024;
constexpr std::size_t kHeader = 128;
constexpr char kFill = '\xA5';

std::string elf_of_this_program(std::size_t size, std::uint16_t type) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string header(sizeof(Elf64_Ehdr), '\0');
    self.read(header.data(), static_cast<std::streamsize>(header.size()));
    // The header is 64 bytes for a 64-bit program and 52 for a 32-bit one; the rest of what was
    // read is cut off below.
    const std::size_t needed =
        header[EI_CLASS] == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (size < needed)
        throw std::invalid_argument("too small for an ELF header");
    header.resize(needed);
    if (type != 0) {
        // e_type follows the 16 identification bytes in both ELF classes, so the 32-bit offset
        // serves either. It is written low byte first.
        header[offsetof(Elf32_Ehdr, e_type)] = static_cast<char>(type & 0xFF);
        header[offsetof(Elf32_Ehdr, e_type) + 1] = static_cast<char>(type >> 8);
    }
    return header + pattern_bytes(size - needed, 7);
}

} // namespace

std::uint16_t upload_checksum(const std::string& file) {
    std::uint16_t sum = 0;
    for (unsigned char c : file)
        sum = static_cast<std::uint16_t>(sum + c);
    return sum;
}

std::vector<std::string> upload_blocks(const std::string& file) {
    return upload_blocks(file, static_cast<std::uint32_t>(file.size()), upload_checksum(file));
}

// Size and checksum are taken as given and not compared with file, so a test can send a header
// that does not fit its data.
std::vector<std::string> upload_blocks(const std::string& file, std::uint32_t size,
                                       std::uint16_t checksum) {
    std::string header(kHeader, kFill);
    // High byte first: a size of 1920 (0x780) puts 00 00 07 80 into bytes 48 to 51.
    for (int i = 0; i < 4; ++i)
        header[48 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (24 - 8 * i));
    header[80] = static_cast<char>(checksum >> 8);
    header[81] = static_cast<char>(checksum & 0xFF);
    std::string stream = header + file;
    // The outer remainder avoids a whole block of padding: 128 + 896 = 1024 gets none, while 128 +
    // 897 = 1025 gets 1023 bytes and makes two blocks.
    stream.append((kBlock - stream.size() % kBlock) % kBlock, kFill);
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < stream.size(); at += kBlock)
        blocks.push_back(stream.substr(at, kBlock));
    return blocks;
}

std::string native_program(std::size_t size) {
    return elf_of_this_program(size, 0);
}

std::string native_kernel_module(std::size_t size) {
    return elf_of_this_program(size, ET_REL);
}

std::string mode_table_of_size(std::size_t size) {
    const std::string header = "H\n";
    const std::string row = "0,525,3,2,858,3,720x480i59.94,720,240,0,5994,50,119,18,62,3,1,1,13.5,"
                            "0,1,0,1,1333333";
    constexpr std::size_t kLine = 200;
    // The row has 84 characters, so the smallest size is 2 + 84 + 1 = 87.
    if (size < header.size() + row.size() + 1)
        throw std::invalid_argument("too small for a mode table row");
    std::string table = header;
    while (table.size() < size) {
        // With 285 bytes left, a 200-byte line leaves 85, just enough for a row and its line feed;
        // with 284 left, a single line takes them all.
        std::size_t left = size - table.size();
        // The last line takes all that is left, so that it holds a whole row.
        std::size_t line = left >= kLine + row.size() + 1 ? kLine : left;
        table += row + std::string(line - row.size() - 1, ' ') + "\n";
    }
    return table;
}

std::string pattern_bytes(std::size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    unsigned x = seed;
    for (char& b : bytes) {
        // Unsigned arithmetic wraps, so the sequence is defined and the same for a given seed.
        // Bits 16 to 23 are used because the low bits of such a generator repeat quickly. Seed 1
        // starts with 0xC6, which is not the first byte of an ELF file.
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

} // namespace c812::test
