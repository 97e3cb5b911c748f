/*
 * Takes input from the console, either a text line or a run of upload blocks, and acts on it.
 * Communicate_Device_RW is the entry point: during an update it stays in the block loop; otherwise
 * it offers the line to the snapshot command, the register console, the quit check and the frame
 * check in that order. A frame is decoded into g.Communicate_CMD before TaskCommand runs. The line
 * buffer is shared and is cleared before each return of the line path.
 */
#include "hostlink/framing.h"

#include "core/globals.h"
#include "core/link_format.h"
#include "core/print.h"
#include "hostlink/dispatcher.h"
#include "hostlink/register_console.h"
#include "hostlink/snapshot_command.h"
#include "update/firmware_update.h"

#include <algorithm>
#include <cstring>

namespace c812 {
namespace {

// sizeof also counts the terminating zero, hence the subtraction.
constexpr std::size_t kHeaderLength = sizeof link::kFrameHeader - 1;

int nibble(char c) {
    return ASCII_2_INT(c);
}

// The upload's block loop: the main loop stays here until the upload ends.
void receive_upload_blocks() {
    // Ends when the flag becomes zero or a block arrives short. A zero result from the update
    // function sends no acknowledgement but does not itself end the loop.
    while (g.Firmware_C812A_Update != 0) {
        BlockRead r = g.os.console->read_block(g.Firmware_Update_Receive, link::kUploadBlockSize,
                                               kUploadIdleLimitMs);
        // A partial block is never handed on; the whole update is abandoned.
        if (r.bytes < link::kUploadBlockSize) {
            Firmware_Update_Abandon(r.closed ? "end of input" : "no data for 10 s");
            return;
        }
        if (Firmware_Update_Func(g.Update_Type) != 0)
            Send_ACK();
    }
}

} // namespace

// A character that is no hex digit decodes as 0: frames are not validated.
int ASCII_2_INT(char c) {
    return std::max(link::hex_digit(c), 0);
}

// The high digit comes first: "A5" gives 10 * 16 + 5 = 165.
std::uint8_t HexCharToByte(const char* text) {
    return static_cast<std::uint8_t>(nibble(text[0]) * 16 + nibble(text[1]));
}

// Byte i comes from the two characters at offset 2 * i after the header, so the group number, byte
// 2, starts four characters in.
int Get_CMD(const char* line) {
    for (int i = 0; i < 8; ++i)
        g.Communicate_CMD[i] = HexCharToByte(line + kHeaderLength + 2 * i);
    return 1;
}

// Positions count from 1 so that 0 can mean not found: "read" in "xread" gives 2. An empty text or
// pattern also gives 0.
unsigned String_Search(const char* text, const char* pattern) {
    std::size_t text_length = std::strlen(text);
    std::size_t pattern_length = std::strlen(pattern);
    if (text_length == 0 || pattern_length == 0 || pattern_length > text_length)
        return 0;
    const char* found = std::strstr(text, pattern);
    return found != nullptr ? static_cast<unsigned>(found - text) + 1 : 0;
}

void Rs232_Receive_Command_Clr() {
    std::memset(g.Command_Receive, 0, sizeof g.Command_Receive);
}

void Send_ACK() {
    g.os.console->write_out(":FRVC06\n");
}

void sendPc_data(int b0, int b1, int b2, int b3) {
    static char reply[18] = ":FRVC0600000000\n";
    static constexpr char kDigits[] = "0123456789abcdef";
    const int bytes[4] = {b0, b1, b2, b3};
    for (int i = 0; i < 4; ++i) {
        // Only the low eight bits of each value are sent. A b0 of 0x1F puts "1" and "f" at
        // positions 7 and 8, right after the fixed prefix.
        reply[7 + 2 * i] = kDigits[(bytes[i] >> 4) & 0x0F];
        reply[8 + 2 * i] = kDigits[bytes[i] & 0x0F];
    }
    g.os.console->write_out(reply);
}

bool Communicate_Device_RW() {
    if (g.Firmware_C812A_Update != 0) {
        receive_upload_blocks();
        return true;
    }
    g.os.console->read_line(g.Command_Receive, sizeof g.Command_Receive);
    if (g.Command_Receive[0] == '\0') {
        Rs232_Receive_Command_Clr();
        return false;
    }
    // A file name may hold any of the words below.
    if (Console_Snapshot(g.Command_Receive)) {
        Rs232_Receive_Command_Clr();
        return true;
    }
    // The console line goes on through the quit and frame checks, also after
    // a console error.
    if (String_Search(g.Command_Receive, "read") != 0)
        Console_Read(g.Command_Receive);
    else if (String_Search(g.Command_Receive, "write") != 0)
        Console_Write(g.Command_Receive);
    if (String_Search(g.Command_Receive, "quit") != 0 ||
        String_Search(g.Command_Receive, "QUIT") != 0) {
        print_line("quit");
        g.Quit = 1;
        Rs232_Receive_Command_Clr();
        return true;
    }
    // Position 1 means the line begins with the header; a header further along does not make it a
    // frame.
    if (String_Search(g.Command_Receive, link::kFrameHeader) == 1) {
        // The long-frame handlers decode far more than the eight bytes Get_CMD extracts, so the
        // raw text is kept for them before the dispatch.
        std::memcpy(g.Communicate_Rec_CMD, g.Command_Receive, sizeof g.Communicate_Rec_CMD);
        Get_CMD(g.Command_Receive);
        TaskCommand();
    }
    Rs232_Receive_Command_Clr();
    return true;
}

} // namespace c812
