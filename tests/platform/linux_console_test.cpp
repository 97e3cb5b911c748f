#include "platform/linux_console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace c812 {
namespace {

// Puts one end of a pipe in place of a standard descriptor for the test.
class PipedDescriptor {
  public:
    // For standard input the reading end takes the place of the descriptor, otherwise the writing
    // end does. The original is duplicated first, because dup2 closes whatever the target referred
    // to. The pipe is checked with EXPECT since ASSERT cannot be used in a constructor.
    explicit PipedDescriptor(int target) : target_(target) {
        EXPECT_EQ(pipe(ends_), 0);
        saved_ = dup(target_);
        dup2(target_ == 0 ? ends_[0] : ends_[1], target_);
    }
    ~PipedDescriptor() {
        // Brings back the original descriptor, so the next test and GoogleTest's own output find
        // it as it was.
        dup2(saved_, target_);
        ::close(saved_);
        close_far_end();
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    // The end the test drives: the writing end for standard input, else the reading end.
    int far_end() const { return target_ == 0 ? ends_[1] : ends_[0]; }
    // Sends in a single write and insists that all of it was taken. The texts used here fit into a
    // pipe at its default Linux capacity, so the call does not wait for a reader.
    void send(const std::string& text) {
        ASSERT_EQ(::write(far_end(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // End of input: both write ends closed.
    void close_input() {
        close_far_end();
        dup2(ends_[0], 0);
    }

  private:
    void close_far_end() {
        if (far_closed_)
            return;
        ::close(far_end());
        far_closed_ = true;
    }

    int target_;
    int ends_[2] = {-1, -1};
    int saved_ = -1;
    bool far_closed_ = false;
};

// Puts the program side of a pseudo-terminal in place of standard input; the
// test is the host on the other side.
class TerminalInput {
  public:
    TerminalInput() {
        EXPECT_EQ(openpty(&host_, &board_, nullptr, nullptr, nullptr), 0);
        saved_ = dup(0);
        dup2(board_, 0);
    }
    ~TerminalInput() {
        dup2(saved_, 0);
        ::close(saved_);
        close_host();
        ::close(board_);
    }
    // Returns once the terminal has something for the program to read.
    void send(const std::string& text) {
        ASSERT_EQ(::write(host_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        pollfd p{board_, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
    }
    // The host goes away without a signal.
    void close_host() {
        if (host_ >= 0)
            ::close(host_);
        host_ = -1;
    }

  private:
    int host_ = -1;
    int board_ = -1;
    int saved_ = -1;
};

// One pass of line input as a string, empty when no line is ready. Filling the buffer with 0x7F
// first means that the terminator found at position n was put there by read_line. The terminator
// takes one place, so a capacity of 64 yields at most 63 characters.
std::string line(LinuxConsole& console, std::size_t capacity) {
    std::string buffer(capacity, '\x7F');
    std::size_t n = console.read_line(buffer.data(), capacity);
    EXPECT_EQ(buffer[n], '\0');
    return buffer.substr(0, n);
}

TEST(LinuxConsoleTest, SeveralLinesInOneWriteAreDeliveredOneByOne) {
    PipedDescriptor input(0);
    LinuxConsole console;
    EXPECT_EQ(line(console, 64), "") << "nothing waiting";
    input.send(":TOVC0200000080060000000000\nread 17 7C\nquit\n");
    EXPECT_EQ(line(console, 64), ":TOVC0200000080060000000000\n");
    EXPECT_EQ(line(console, 64), "read 17 7C\n");
    EXPECT_EQ(line(console, 64), "quit\n");
    EXPECT_EQ(line(console, 64), "");
    // The console leaves its input non-blocking, which is what lets the empty reads above return
    // instead of hanging.
    EXPECT_EQ(fcntl(0, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
}

// Capacity 8 leaves room for 7 characters. The 20 characters and their newline come out as 7, 7
// and 7, and the next line starts in a piece of its own.
TEST(LinuxConsoleTest, ALongLineIsSplitAtTheCapacity) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send("0123456789ABCDEFGHIJ\nnext\n");
    EXPECT_EQ(line(console, 8), "0123456");
    EXPECT_EQ(line(console, 8), "789ABCD");
    EXPECT_EQ(line(console, 8), "EFGHIJ\n");
    EXPECT_EQ(line(console, 8), "next\n");
}

TEST(LinuxConsoleTest, ALineIsHeldBackUntilItsEndOrTheEndOfInput) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send("qu");
    EXPECT_EQ(line(console, 64), "");
    input.send("it\nlast");
    EXPECT_EQ(line(console, 64), "quit\n");
    EXPECT_EQ(line(console, 64), "");
    input.close_input();
    EXPECT_EQ(line(console, 64), "last");
    EXPECT_EQ(line(console, 64), "");
    // A pipe's end of input asks nothing of the program.
    EXPECT_FALSE(console.stop_requested());
}

TEST(LinuxConsoleTest, ATerminalWhoseOtherSideClosedAsksTheProgramToEnd) {
    TerminalInput input;
    LinuxConsole console;
    input.send("\x04"); // the end-of-file character of a live terminal: no hang-up
    EXPECT_EQ(line(console, 64), "");
    EXPECT_FALSE(console.stop_requested());
    input.send("quit\n");
    EXPECT_EQ(line(console, 64), "quit\n");
    input.close_host();
    EXPECT_EQ(line(console, 64), "");
    EXPECT_TRUE(console.stop_requested());
    char block[16];
    EXPECT_TRUE(console.read_block(block, sizeof block, 5000).closed);
}

// What the host sends beyond one buffer stays in the kernel's pipe buffer,
// so a sender that never pauses is held back and nothing is lost.
TEST(LinuxConsoleTest, AFloodIsTakenOneBufferAPass) {
    PipedDescriptor input(0);
    LinuxConsole console;
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += ":TOVC02000000692300000000\n";
    // 1000 lines of 26 bytes make 26,000 bytes, which the pipe holds without a reader.
    input.send(flood);
    auto waiting = [] {
        int n = 0;
        EXPECT_EQ(ioctl(0, FIONREAD, &n), 0);
        return static_cast<std::size_t>(n);
    };
    std::string received = line(console, 64);
    // The first pass moves 64 bytes out of the pipe though it returns one line of 26. The 38 bytes
    // left over hold another whole line, so the second pass reads nothing, and 12 bytes of a third
    // that need more input.
    EXPECT_EQ(waiting(), flood.size() - 64);
    // While a whole line is held nothing more is read.
    received += line(console, 64);
    EXPECT_EQ(waiting(), flood.size() - 64);
    // The limit on the passes ends the test if the console stops delivering.
    for (int pass = 0; pass < 2000 && received.size() < flood.size(); ++pass)
        received += line(console, 64);
    EXPECT_EQ(received, flood);
}

// An endless unterminated line goes through in buffer-sized pieces at the
// pace of the loop, without gathering.
TEST(LinuxConsoleTest, AnUnterminatedLineComesInBufferSizedPieces) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send(std::string(8192, 'x'));
    std::size_t total = 0;
    // 100 passes take 63 characters each, 6300 in all, so the 8192 sent do not run out.
    for (int pass = 0; pass < 100; ++pass) {
        std::string piece = line(console, 64);
        EXPECT_EQ(piece, std::string(63, 'x')) << "pass " << pass;
        total += piece.size();
    }
    EXPECT_EQ(total, 6300u);
}

TEST(LinuxConsoleTest, BlockReadServesBufferedInputFirstAndWaits) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send("line\nABCD");
    EXPECT_EQ(line(console, 64), "line\n"); // leaves "ABCD" buffered, input non-blocking
    std::thread late([&input] { input.send("EFGH"); });
    char block[8];
    // The first four bytes come from the console's buffer and the rest from the other thread,
    // possibly after the call began. Because the descriptor is non-blocking by now, the wait has
    // to be made by read_block itself.
    BlockRead r = console.read_block(block, sizeof block, 5000);
    late.join();
    EXPECT_EQ(r.bytes, sizeof block);
    EXPECT_FALSE(r.closed);
    EXPECT_EQ(std::string(block, sizeof block), "ABCDEFGH");
}

TEST(LinuxConsoleTest, BlockReadStopsAtTheEndOfInput) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send("xyz");
    input.close_input();
    char block[16];
    BlockRead r = console.read_block(block, sizeof block, 5000);
    EXPECT_EQ(r.bytes, 3u);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(std::string(block, 3), "xyz");
    EXPECT_FALSE(console.stop_requested());
}

TEST(LinuxConsoleTest, BlockReadGivesUpWhenTheLineGoesQuiet) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send("ab");
    char block[16];
    // The writing end stays open, so there is no end of input to see and the time limit has to end
    // the read.
    BlockRead r = console.read_block(block, sizeof block, 50);
    EXPECT_EQ(r.bytes, 2u);
    EXPECT_FALSE(r.closed);
}

TEST(LinuxConsoleTest, DiscardDropsTheRestOfTheWaitingLineOnly) {
    PipedDescriptor input(0);
    LinuxConsole console;
    input.send("stray\nkept");
    console.discard_pending_line(199);
    char block[4];
    // The four-byte buffer is filled by "kept" alone; any remainder of "stray" would shift it.
    EXPECT_EQ(console.read_block(block, sizeof block, 50).bytes, 4u);
    EXPECT_EQ(std::string(block, 4), "kept");
    console.discard_pending_line(199); // nothing waiting: returns at once
}

TEST(LinuxConsoleTest, OutputOnANonBlockingDescriptorLosesNothing) {
    PipedDescriptor output(1);
    fcntl(1, F_SETFL, O_NONBLOCK);
    std::string text;
    // More than a pipe holds by default, so write_out meets a full pipe and has to carry on from
    // where it stopped. The running number in each line makes a lost or repeated piece visible.
    for (int i = 0; text.size() < 300'000; ++i)
        text += ":FRVC06" + std::to_string(i) + "\n";
    std::string received;
    // The reader has to run alongside the writer, or the pipe would stay full. Its own end is
    // still blocking, so it waits for data, and received is compared after the join, when the
    // thread no longer changes it.
    std::thread reader([&] {
        char chunk[4096];
        while (received.size() < text.size()) {
            ssize_t n = ::read(output.far_end(), chunk, sizeof chunk);
            if (n <= 0)
                break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
    });
    LinuxConsole console;
    console.write_out(text);
    reader.join();
    EXPECT_EQ(received, text);
}

} // namespace
} // namespace c812
