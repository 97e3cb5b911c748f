// Logo capture and display: the visible picture of a channel copied out of
// the chip's frame memory into a 24-bit BMP file, and such a file copied back
// into the logo area of chip memory, through the chip's memory port.
#pragma once

#include "core/module_state.h"

#include <cstdint>

namespace c812 {

// Information from the first 64 bytes of a BMP file.
struct BMP_Info {
    bool valid;
    int bits;
    int width, height;
    long file_size;
    long data_offset;
    std::int64_t data_size;
    int compression;
    int format;
};

inline constexpr int kBmpInfoBytes = 64;

void Set_Logo_Address(std::uint32_t address);
std::uint32_t Get_Logo_Address();
void SetDisplayLogoLayer(int channel);
// The logo layer and the channel's current frame memory as the logo address.
void SetLogoLayer(int channel);
std::int64_t getDataSize(int width, int height, int bits);
// One picture line of count pixels between chip memory and a buffer of 3
// bytes per pixel (blue, green, red). A read is false when the memory port
// did not get ready within its bound.
bool readLogoLine(int line, std::uint8_t* buffer, int count);
void writeLogoLine(int line, const std::uint8_t* buffer, int count);
// Captures the picture of the logo layer into path, written under a
// temporary name and renamed when complete: 1 when done, 0 (with a line) when
// the chip device is closed or a request failed, the file could not be
// written or the picture not read; then the file at path stays as it was.
int createBMPFile(int channel, const char* path);
int BMP_decodeInfo(const std::uint8_t* header, BMP_Info& info);
// Sets the logo input window from the file and, when write is non-zero,
// loads its rows into chip memory; 0 when the file is missing or refused.
int WriteLogoDataToDDR(const char* path, int write);
int BMP_Data_Write(const BMP_Info& info, const char* path, int write);
void readLogoEnd();

} // namespace c812
