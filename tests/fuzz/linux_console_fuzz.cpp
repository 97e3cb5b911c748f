// The board's own line reader on a real file descriptor: the input arrives
// through a pipe on standard input, and LinuxConsole reads it as the board
// does, lines and upload blocks in turn. Every byte comes out once, in
// order, and no line is longer than the buffer it is read into.
#include "fuzz_target.h"
#include "platform/linux_console.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The pipe holds the whole input, so the harness writes it before reading.
constexpr std::size_t kMaxInput = 60000;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "linux_console: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kMaxInput)
        return 0;
    // Byte 0: the line buffer's capacity; byte 1: how often a block read
    // (an upload) takes the place of a line read.
    const std::size_t capacity = 2 + data[0] % 250;
    const unsigned block_every = data[1] % 8;
    const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);

    int fds[2];
    if (pipe(fds) != 0)
        fault("no pipe");
    const int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        fault("the pipe did not take the input");
    close(fds[1]);

    std::string out;
    {
        c812::LinuxConsole console;
        std::vector<char> buffer(capacity);
        int empty_reads = 0;
        for (unsigned k = 1; empty_reads < 2; ++k) {
            if (block_every != 0 && k % block_every == 0) {
                std::vector<char> block(1 + k % 1024);
                c812::BlockRead r = console.read_block(block.data(), block.size(), 0);
                if (r.bytes > block.size())
                    fault("a block read returned more than asked");
                out.append(block.data(), r.bytes);
                empty_reads = r.bytes == 0 && r.closed ? empty_reads + 1 : 0;
                continue;
            }
            std::size_t n = console.read_line(buffer.data(), capacity);
            if (n >= capacity || buffer[n] != '\0')
                fault("a line overran its buffer");
            for (std::size_t i = 0; i + 1 < n; ++i) {
                if (buffer[i] == '\n')
                    fault("a line holds a line end before its last byte");
            }
            out.append(buffer.data(), n);
            empty_reads = n == 0 ? empty_reads + 1 : 0;
        }
    }
    dup2(saved, 0);
    close(saved);
    if (out != input)
        fault("the bytes read are not the bytes sent");
    return 0;
}
