#include "logo/bmp.h"

#include "core/chip_access.h"
#include "core/chip_registers.h"
#include "core/globals.h"
#include "core/print.h"
#include "pipeline/picture_builder.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace c812 {
namespace {

// Bits of kMemoryPortReadControl; the port is always addressed with channel 0.
constexpr int kStartRead = 1;
constexpr int kPreparing = 0x08;
// The read preparation takes a few register reads; give up after this many.
constexpr int kPreparePolls = 1000;
constexpr int kSettleReads = 100;

constexpr int kPitchUnit = 512;
constexpr int kBytesPerMemoryPixel = 4;
constexpr int kBytesPerFilePixel = 3;
constexpr int kHeaderSize = 512;
constexpr int kInfoHeaderSize = 40;
constexpr int kFileBits = 24;
constexpr unsigned kLogoFileMode = 0644;

// Stores the low byte first by shifting, independent of the host's byte order: 640 (0x0280)
// becomes 80 02.
void put16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* at) {
    // The top byte is cast before the shift; as a plain int, a value of 0x80 or more would be
    // shifted into the sign bit.
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

int get16(const std::uint8_t* at) {
    return at[0] | at[1] << 8;
}

// Width and depth come from the file's 16-bit fields: their product needs
// more than 32 bits, the row size does not.
int row_size(int width, int bits) {
    return static_cast<int>((static_cast<std::int64_t>(bits) * width + 31) / 32 * 4);
}

// Bytes from one picture line to the next in chip memory.
std::uint32_t line_pitch() {
    // A register value of 15 means 7680 bytes, which is room for 1920 pixels of 4 bytes.
    return static_cast<std::uint32_t>(read_C812(kFrameWritePitch, g.logoLayer)) * kPitchUnit;
}

std::uint32_t line_address(int line, std::uint32_t pitch) {
    return pitch * static_cast<std::uint32_t>(line) + g.memOffsetAddress;
}

// The capture's 512-byte header; data_size is the padded pixel data.
std::vector<std::uint8_t> bmp_header(int width, int height) {
    // The vector starts zeroed, so the fields not set below, compression among them, are 0 as an
    // uncompressed file needs.
    std::vector<std::uint8_t> h(kHeaderSize, 0);
    const auto data_size = static_cast<std::uint32_t>(getDataSize(width, height, kFileBits));
    h[0] = 'B';
    h[1] = 'M';
    put32(&h[2], data_size + kHeaderSize);
    // The two BMP headers end at byte 54; the data offset of 512 tells readers to skip the zero
    // bytes up to there.
    put32(&h[10], kHeaderSize);
    put32(&h[14], kInfoHeaderSize);
    put32(&h[18], static_cast<std::uint32_t>(width));
    // A positive height declares the rows as stored bottom line first, which is the order
    // read_picture writes.
    put32(&h[22], static_cast<std::uint32_t>(height));
    put16(&h[26], 1);
    put16(&h[28], kFileBits);
    put32(&h[34], data_size);
    // BMP_decodeInfo reads the low byte at this offset back as format, so a captured logo later
    // sets PM_IFORMAT_LOGO to 1.
    put32(&h[50], 1);
    return h;
}

// Must be paired with restore_freeze. A second call in between would save the 1 set here and lose
// the original setting.
void freeze_logo_layer() {
    const int c = channel_index(g.logoLayer);
    g.Freez_Buf = static_cast<std::uint8_t>(g.PM_FREEZE[c]);
    g.PM_FREEZE[c] = 1;
    set_freeze();
}

void restore_freeze() {
    // Uses the current logo layer, so the layer must not change between freezing and restoring.
    g.PM_FREEZE[channel_index(g.logoLayer)] = g.Freez_Buf;
    set_freeze();
}

// Reads the picture into the open file, bottom line first.
bool read_picture(int fd, int width, int height) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(row_size(width, kFileBits)), 0);
    for (int i = 0; i < height; ++i) {
        const bool ready = readLogoLine(height - 1 - i, row.data(), width);
        // A failed request closed the device: the rest would read as black.
        if (!chip_device_open()) {
            print("Read Logo: chip request failed at line %d\r\n", height - 1 - i);
            return false;
        }
        if (!ready) {
            print("Read Logo: memory port not ready at line %d\r\n", height - 1 - i);
            return false;
        }
        if (!files::write_all(fd, row.data(), row.size())) {
            print_line("Read Logo: cannot write the file\r");
            return false;
        }
    }
    return true;
}

// A picture of width x height placed at address stays within a frame memory
// line and below the first OSD plane.
bool fits_logo_area(int width, int height, std::uint32_t address) {
    const std::uint64_t pitch = line_pitch();
    const std::uint64_t end =
        static_cast<std::uint64_t>(address) + pitch * static_cast<std::uint64_t>(height);
    return static_cast<std::uint64_t>(width) * kBytesPerMemoryPixel <= pitch &&
           address < static_cast<std::uint32_t>(g.PS_OSDSAD0) &&
           end <= static_cast<std::uint64_t>(g.PS_OSDSAD0);
}

// Why a file's picture cannot go into the logo area, or nullptr.
const char* shape_refusal(const BMP_Info& info) {
    if (info.bits != kFileBits || info.compression != 0)
        return "not a 24-bit uncompressed picture";
    if (info.width <= 0 || info.height <= 0)
        return "no picture (width or height 0)";
    if (!fits_logo_area(info.width, info.height, g.memOffsetAddress))
        return "larger than the logo area";
    return nullptr;
}

// The pixel rows at the data offset, as many bytes as the picture needs;
// fewer when the file is shorter. The header bytes in between are skipped.
std::vector<std::uint8_t> read_rows(int fd, const BMP_Info& info, int row) {
    std::uint8_t chunk[4096];
    // Skips by reading, so the descriptor must stand at the start of the file. An offset of 0 or
    // less skips nothing.
    for (long left = std::max(info.data_offset, 0L); left > 0;) {
        std::size_t want = static_cast<std::size_t>(std::min<long>(left, sizeof chunk));
        std::size_t n = files::read_full(fd, chunk, want);
        if (n < want) {
            print("readSize = %ld\r\n", 0L);
            break;
        }
        left -= static_cast<long>(n);
    }
    // shape_refusal has passed by now, so both factors are positive and the product cannot exceed
    // the logo area.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(row) *
                                     static_cast<std::size_t>(info.height));
    // Shrinking to the bytes actually read is how the caller learns that the file was too short.
    pixels.resize(files::read_full(fd, pixels.data(), pixels.size()));
    return pixels;
}

} // namespace

void Set_Logo_Address(std::uint32_t address) {
    g.memOffsetAddress = address;
}

std::uint32_t Get_Logo_Address() {
    return g.memOffsetAddress;
}

// Changes the layer but keeps the logo address, unlike SetLogoLayer.
void SetDisplayLogoLayer(int channel) {
    g.logoLayer = channel;
}

void SetLogoLayer(int channel) {
    g.logoLayer = channel;
    // The address is taken once; if the channel's frame memory moves later, this has to be called
    // again.
    g.memOffsetAddress = static_cast<std::uint32_t>(read_C812(kFrameReadAddress[0], channel));
}

// Gives the padded row size of row_size times the height, but in 64 bits so large pictures do not
// overflow. Width 5 at 24 bits: 151 / 8 = 18, 18 >> 2 = 4, times 4 is 16 per row.
std::int64_t getDataSize(int width, int height, int bits) {
    return ((static_cast<std::int64_t>(width) * bits + 31) / 8 >> 2) * 4 * height;
}

bool readLogoLine(int line, std::uint8_t* buffer, int count) {
    const std::uint32_t pitch = line_pitch();
    write_C812(kOsdControl, 0, 0);
    write_C812(kMemoryPortReadAddress, static_cast<int>(line_address(line, pitch) - 1), 0);
    write_C812(kMemoryPortReadControl, kStartRead, 0);
    bool ready = poll_C812(kMemoryPortReadControl, 0, kPreparing, 0, kPreparePolls, 0);
    for (int i = 0; ready && i < count; ++i) {
        for (int b = 0; b < kBytesPerFilePixel; ++b)
            *buffer++ = static_cast<std::uint8_t>(read_C812(kMemoryPortData, 0));
        read_C812(kMemoryPortData, 0);
    }
    write_C812(kMemoryPortWriteAddress, 0, 0);
    write_C812(kMemoryPortReadControl, 0, 0);
    return ready;
}

void writeLogoLine(int line, const std::uint8_t* buffer, int count) {
    write_C812(kMemoryPortWriteAddress, static_cast<int>(line_address(line, line_pitch())), 0);
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < kBytesPerFilePixel; ++b)
            write_C812(kMemoryPortData, *buffer++, 0);
        write_C812(kMemoryPortData, 0, 0);
    }
}

int createBMPFile(int, const char* path) {
    const int c = channel_index(g.logoLayer);
    const int width = std::min(g.PM_OWIN_HW[c], g.PM_IWIN_HW[c]);
    const int height = std::min(g.PM_OWIN_VW[c], g.PM_IWIN_VW[c]);
    if (width <= 0 || height <= 0) {
        print("no picture to capture: %dX%d\r\n", width, height);
        return 0;
    }
    // Without the chip every pixel would read 0: a black picture over the logo.
    if (!chip_device_open()) {
        print("can't capture: chip device closed\r\n");
        return 0;
    }
    // A file that the load would refuse is not written at all.
    if (!fits_logo_area(width, height, kLogoAddress)) {
        print("can't capture: %dX%d is larger than the logo area\r\n", width, height);
        return 0;
    }
    const std::string temporary = files::temporary_name(path);
    g.LOGO_Fd = files::create(temporary, kLogoFileMode);
    if (g.LOGO_Fd < 0) {
        print("can't create file:%s\r\n", temporary.c_str());
        return 0;
    }
    print("start write header!\r");
    const std::vector<std::uint8_t> header = bmp_header(width, height);
    bool ok = files::write_all(g.LOGO_Fd, header.data(), header.size());
    print("write header!\r");
    print("pre line size = %d\r\n", row_size(width, kFileBits));
    print("Start Read Logo\r");
    freeze_logo_layer();
    ok = ok && read_picture(g.LOGO_Fd, width, height);
    restore_freeze();
    print("End Read Logo\r");
    print("write data end\r");
    ok = files::flush_and_close(g.LOGO_Fd) && ok;
    g.LOGO_Fd = 0;
    // The previous logo stays until the new one is complete.
    if (ok && files::replace(temporary, path))
        return 1;
    files::remove(temporary);
    print("can't write file:%s\r\n", path);
    return 0;
}

int BMP_decodeInfo(const std::uint8_t* header, BMP_Info& info) {
    info = BMP_Info{};
    if (header[0] != 'B' || header[1] != 'M')
        return 0;
    info.valid = true;
    info.bits = get16(header + 28);
    // Takes the low 16 bits of the field, so width and height lie in 0 to 65535.
    info.width = get16(header + 18);
    info.height = get16(header + 22);
    info.file_size = static_cast<long>(get32(header + 2));
    info.data_offset = static_cast<long>(get32(header + 10));
    info.compression = static_cast<int>(get32(header + 30));
    info.data_size = getDataSize(info.width, info.height, info.bits);
    info.format = header[50];
    return 1;
}

int WriteLogoDataToDDR(const char* path, int write) {
    int fd = files::open_read(path);
    if (fd < 0) {
        print("can't open file:%s\r\n", path);
        return 0;
    }
    std::uint8_t header[kBmpInfoBytes] = {};
    files::read_full(fd, header, sizeof header);
    files::close(fd);
    BMP_Info info;
    if (BMP_decodeInfo(header, info) == 0) {
        for (int i = 0; i < 16; ++i)
            print("%02x ", header[i]);
        // The host's next reply must start a line.
        print("\r\n");
        return 0;
    }
    print("File Size: %ld\r\n", info.file_size);
    print("Picture Size: %dX%d\r\n", info.width, info.height);
    print("Color Deep: %d\r\n", info.bits);
    print("Data Size: %ld\r\n", static_cast<long>(info.data_size));
    print("Data Offset: %ld\r\n", info.data_offset);
    return BMP_Data_Write(info, path, write);
}

int BMP_Data_Write(const BMP_Info& info, const char* path, int write) {
    const int row = row_size(info.width, info.bits);
    print("BMP_Display, preLineSize = %ld\r\n", static_cast<long>(row));
    int fd = files::open_read(path);
    if (fd < 0) {
        print("can't open file:%s\r\n", path);
        return 0;
    }
    // The picture is checked and its rows read whole before anything is set,
    // so that a refused file changes nothing.
    const char* why = shape_refusal(info);
    std::vector<std::uint8_t> pixels;
    if (why == nullptr) {
        pixels = read_rows(fd, info, row);
        if (pixels.size() < static_cast<std::size_t>(row) * static_cast<std::size_t>(info.height))
            why = "pixel rows shorter than the header says";
    }
    files::close(fd);
    if (why != nullptr) {
        print("Logo refused: %s\r\n", why);
        return 0;
    }
    const int c = channel_index(g.logoLayer);
    g.PM_IWIN_HST[c] = g.PM_IWIN_VST[c] = 0;
    g.PM_IWIN_HW[c] = info.width;
    g.PM_IWIN_VW[c] = info.height;
    g.PM_IWIN_HW_LOGO = info.width;
    g.PM_IWIN_VW_LOGO = info.height;
    g.PM_IWIN_HST_LOGO = g.PM_IWIN_VST_LOGO = 0;
    g.PM_IFORMAT_LOGO = info.format;
    if (write != 0) {
        for (int a = 0; a < info.height; ++a)
            writeLogoLine(info.height - 1 - a, &pixels[static_cast<std::size_t>(a) * row],
                          info.width);
        for (int i = 0; i < kSettleReads; ++i)
            read_C812(kOsdControl, 0);
        print("End Write Logo\r");
    }
    return 1;
}

// Puts back whatever freeze_logo_layer saved last; createBMPFile already does this for itself.
void readLogoEnd() {
    restore_freeze();
    print("End Read Logo\r");
}

} // namespace c812
