#include "update/firmware_update.h"

#include "core/globals.h"
#include "core/print.h"
#include "input/mode_table.h"
#include "platform/files.h"
#include "update/upload_check.h"

#include <cstdio>
#include <cstring>

namespace c812 {
namespace {

using link::kUploadBlockSize;
using link::kUploadHeaderSize;
constexpr std::size_t kFirstBlockData = kUploadBlockSize - kUploadHeaderSize;
constexpr std::size_t kStaleLineLimit = 199;
constexpr int kCloseSettleUs = 10000;
constexpr unsigned kLogMode = 0644;
// Owner only while blocks arrive; complete() gives the file its final mode before closing it.
constexpr unsigned kTemporaryMode = 0600;

struct UploadFiles {
    int function;          // function byte of the upload command
    const char* name;      // start of the log lines
    const char* temporary; // where the blocks go
    const char* upload_log;
    const char* check_log;
    const char* installed;
    unsigned mode; // of the installed file
    // Printed when the header is refused or complete() does not install; abandon() prints its own
    // reason instead.
    const char* error;
};

// Rows are indexed by Update_Type, so their order must match kUploadProgram, kUploadModeTable and
// kUploadGpioModule. The function byte is a separate number: 4 belongs to row 2. A new row also
// needs the literal 3 raised in files_of() and Upload_Type_Of_Function().
constexpr UploadFiles kTypes[] = {
    {1, "Firmware_C812A", "C812A_1", "MYLOG.TXT", "CHECK_LOG.TXT", "C812A", 0755, "Firmware error"},
    {2, "Format_TBL_C812A", "ORVANTA_SigModeTBL_1.csv", "MYTBLLOG.TXT", "CHECK_TBL_LOG.TXT",
     "ORVANTA_SigModeTBL.csv", 0644, "Format TBL error"},
    {4, "GPIO_Driver_C812A", "C81X_GPIO_Driver_1.ko", "MYGPIODriverLOG.TXT",
     "CHECK_GPIO_Driver_LOG.TXT", "C81X_GPIO_Driver.ko", 0644, "GPIO Driver error"},
};

// A type outside 0 to 2 gets the program's row, just as check_of() falls back to the program's
// check.
const UploadFiles& files_of(int type) {
    return kTypes[type >= 0 && type < 3 ? type : 0];
}

// The bytes 00 00 0B B8 give 3000. With more than 4 bytes the first ones would be shifted out.
std::uint32_t big_endian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The log holds the one line of the last upload; a kill while it is written
// leaves the previous line, never an empty log.
void write_log(const char* path, const char* line) {
    files::write_whole(path, line, kLogMode);
}

void set_raw_console() {
    termios t{};
    if (!g.os.console->get_attributes(t))
        return;
    // File bytes must arrive unchanged: with these flags set, 0x03 could raise a signal, 0x0D
    // would become 0x0A, 0x11 and 0x13 could be taken as flow control, and ISTRIP would cut the
    // top bit.
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE);
    t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | INPCK | ISTRIP | ICRNL | IXON);
    g.os.console->set_attributes(t);
}

// Line mode again; signals and echo stay off, as at start-up.
void restore_console() {
    termios t{};
    if (!g.os.console->get_attributes(t))
        return;
    t.c_lflag |= ICANON | ECHOE;
    t.c_iflag |= BRKINT | INPCK | ISTRIP | ICRNL | IXON;
    g.os.console->set_attributes(t);
}

// Bytes of the file that the blocks handled so far carried.
std::size_t bytes_received(int blocks) {
    if (blocks <= 0)
        return 0;
    // The first block carries 128 bytes less because of the header: 3 blocks give 896 + 2 * 1024 =
    // 2944.
    return kFirstBlockData + static_cast<std::size_t>(blocks - 1) * kUploadBlockSize;
}

void end_upload() {
    restore_console();
    Firmware_Update_Variable_Init();
}

// Nothing of a partial file stays behind.
void abandon(const char* why) {
    // Must run before end_upload(), as it needs the descriptor and Update_Type of the running
    // upload.
    if (g.Firmware_Update_Fd >= 1) {
        files::close(g.Firmware_Update_Fd);
        files::remove(files_of(g.Update_Type).temporary);
    }
    print("Upload abandoned: %s\n", why);
    end_upload();
}

// Whether the verified file can do its job once installed; says why not.
bool usable(int type, const UploadFiles& f) {
    // The checksum shows only that the bytes arrived as sent; this looks at what they are.
    if (type == kUploadModeTable) {
        if (Count_Imode_TBL_Rows(f.temporary) > 0)
            return true;
        print("%s holds no mode table row\n", f.temporary);
        return false;
    }
    const ElfKind kind = type == kUploadProgram ? ElfKind::program : ElfKind::kernel_module;
    if (Is_Native_ELF(f.temporary, kind))
        return true;
    print("%s is not an ELF %s for this machine\n", f.temporary,
          kind == ElfKind::program ? "program" : "kernel module");
    return false;
}

int end_check(const UploadFiles& f) {
    const std::size_t size = static_cast<std::size_t>(g.Firmware_Update_File_Size);
    g.Firmware_Update_Check_Block_Num =
        static_cast<int>((size + kUploadBlockSize - 1) / kUploadBlockSize);
    int fd = files::open_read(f.temporary);
    std::uint16_t sum = 0;
    std::size_t read = 0;
    // Sums the stored file rather than the blocks as they came, so a bad write can show too. The
    // receive buffer serves for reading, so it must hold no unwritten data by now.
    while (fd >= 0 && read < size) {
        std::memset(g.Firmware_Update_Receive, 0, kUploadBlockSize);
        std::size_t want = std::min(kUploadBlockSize, size - read);
        std::size_t n = files::read_full(fd, g.Firmware_Update_Receive, want);
        // The sum wraps at 16 bits to match the two-byte checksum of the header: 258 bytes of 0xFF
        // add up to 65790 and leave 0x00FE.
        for (std::size_t i = 0; i < n; ++i)
            sum = static_cast<std::uint16_t>(sum + g.Firmware_Update_Receive[i]);
        read += n;
        if (n < want)
            break;
    }
    files::close(fd);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s_Update_End_Check : File_Size = %d, Check_Block_Num = %d,Update_Block_Count "
                  "= %d,UpdateCheckSum = 0x%X, ReadCheckSum = 0x%X, fd = %d\r\n",
                  f.name, g.Firmware_Update_File_Size, g.Firmware_Update_Check_Block_Num,
                  g.Firmware_Update_Block_Count, g.Firmware_Update_File_CheckSum,
                  static_cast<unsigned>(sum), fd);
    write_log(f.check_log, line);
    return fd >= 0 && read == size && sum == g.Firmware_Update_File_CheckSum ? 1 : 0;
}

int check_of(int type) {
    switch (type) {
    case kUploadModeTable:
        return Format_TBL_C812A_Update_End_Check();
    case kUploadGpioModule:
        return GPIO_Driver_C812A_Update_End_Check();
    default:
        return Firmware_C812A_Update_End_Check();
    }
}

// The file is complete: verified, checked and moved over the installed one,
// or refused with the type's message. The last block is acknowledged either way.
int complete(int type, const UploadFiles& f) {
    const bool moded = files::set_mode(g.Firmware_Update_Fd, f.mode);
    // The close stands first in the expression so that it happens even when the mode could not be
    // set.
    const bool flushed = files::flush_and_close(g.Firmware_Update_Fd) && moded;
    g.os.clock->sleep_us(kCloseSettleUs);
    bool installed = false;
    // The check stands first so that its log is written even after a failed flush; usable() opens
    // the file only once the sum is right.
    if (check_of(type) == 1 && flushed && usable(type, f)) {
        installed = files::replace(f.temporary, f.installed);
        if (!installed)
            print("cannot install %s\n", f.installed);
    }
    if (!installed)
        print_line(f.error);
    end_upload();
    return 1;
}

int first_block(int type, const UploadFiles& f) {
    std::uint8_t* block = g.Firmware_Update_Receive;
    const std::uint32_t size = big_endian(block + link::kUploadSizeOffset, 4);
    // Compared unsigned, before the cast to int: 0x80000000 would turn negative there and pass as
    // small.
    if (size > static_cast<std::uint32_t>(kUploadMaxFileSize)) {
        print("Upload refused: file size %u is above %d bytes\n", size, kUploadMaxFileSize);
        print_line(f.error);
        end_upload();
        return 0;
    }
    g.Firmware_Update_File_Size = static_cast<int>(size);
    // Rounds header plus file up to whole blocks: 896 bytes need (896 + 128 + 1023) / 1024 = 1
    // block, 897 need 2, and an empty file still has its header block.
    g.Firmware_Update_Block_Num =
        static_cast<int>((size + kUploadHeaderSize + kUploadBlockSize - 1) / kUploadBlockSize);
    g.Firmware_Update_File_CheckSum =
        static_cast<int>(big_endian(block + link::kUploadChecksumOffset, 2));
    g.Firmware_Update_Fd = files::create(f.temporary, kTemporaryMode);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s_Update_Func : File_Size = %d, Block_Num = %d,CheckSum = 0x%X, File fd = "
                  "%d\r\n",
                  f.name, g.Firmware_Update_File_Size, g.Firmware_Update_Block_Num,
                  g.Firmware_Update_File_CheckSum, g.Firmware_Update_Fd);
    write_log(f.upload_log, line);
    // Source and target overlap, hence memmove.
    std::memmove(block, block + kUploadHeaderSize, kFirstBlockData);
    if (g.Firmware_Update_Fd < 1) {
        std::snprintf(line, sizeof line, "cannot create %s", f.temporary);
        abandon(line);
        return 0;
    }
    // Only the file's own bytes: a short file leaves the rest of the block out.
    const std::size_t count = std::min<std::size_t>(size, kFirstBlockData);
    if (!files::write_all(g.Firmware_Update_Fd, block, count)) {
        abandon("cannot write the file");
        return 0;
    }
    std::memset(block, 0, kUploadBlockSize);
    g.Firmware_Update_Block_Count = 1;
    return g.Firmware_Update_Block_Num > 1 ? 1 : complete(type, f);
}

int further_block(int type, const UploadFiles& f) {
    // 3000 bytes come in 4 blocks. With 3 handled, this is the last one and holds 3000 - 2944 = 56
    // bytes of the file; what follows them in the block is not written.
    const bool last = g.Firmware_Update_Block_Count >= g.Firmware_Update_Block_Num - 1;
    const std::size_t count = last ? static_cast<std::size_t>(g.Firmware_Update_File_Size) -
                                         bytes_received(g.Firmware_Update_Block_Count)
                                   : kUploadBlockSize;
    if (!files::write_all(g.Firmware_Update_Fd, g.Firmware_Update_Receive, count)) {
        abandon("cannot write the file");
        return 0;
    }
    std::memset(g.Firmware_Update_Receive, 0, kUploadBlockSize);
    ++g.Firmware_Update_Block_Count;
    return last ? complete(type, f) : 1;
}

} // namespace

int Upload_Type_Of_Function(int function) {
    for (int type = 0; type < 3; ++type) {
        if (kTypes[type].function == function)
            return type;
    }
    return -1;
}

void Set_C812A_Firmware_Update() {
    g.Firmware_C812A_Update = 1;
    std::memset(g.Firmware_Update_Receive, 0, kUploadBlockSize);
    // Leftovers of the command line have to go before file data comes, or they could be taken for
    // the start of the header.
    g.os.console->discard_pending_line(kStaleLineLimit);
    set_raw_console();
}

// A block count of 0 marks the header block. The type passed should equal g.Update_Type, since
// abandon() picks the temporary file to remove by the latter.
int Firmware_Update_Func(int type) {
    const UploadFiles& f = files_of(type);
    return g.Firmware_Update_Block_Count == 0 ? first_block(type, f) : further_block(type, f);
}

void Firmware_Update_Abandon(const char* reason) {
    abandon(reason);
}

int Firmware_C812A_Update_End_Check() {
    return end_check(kTypes[kUploadProgram]);
}

int Format_TBL_C812A_Update_End_Check() {
    return end_check(kTypes[kUploadModeTable]);
}

int GPIO_Driver_C812A_Update_End_Check() {
    return end_check(kTypes[kUploadGpioModule]);
}

void Clear_Temp_File() {
    for (const UploadFiles& f : kTypes)
        g.os.shell->run(std::string("rm ") + f.temporary);
    g.os.shell->run("rm netrun_1.sh");
    // What a kill while a log was written left.
    for (const UploadFiles& f : kTypes) {
        files::remove(files::temporary_name(f.upload_log));
        files::remove(files::temporary_name(f.check_log));
    }
}

void Firmware_Update_Variable_Init() {
    // Assigns only the FirmwareUpdateState part of g; the other globals keep their values.
    static_cast<FirmwareUpdateState&>(g) = FirmwareUpdateState{};
}

} // namespace c812
