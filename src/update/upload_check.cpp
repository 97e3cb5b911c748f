/*
 * Decides from the ELF header alone whether a file suits this build. The constants fix class, byte
 * order and machine at compile time; Is_Native_ELF() reads the header, compares it with them and
 * then matches the file type to the kind asked for.
 */
#include "update/upload_check.h"

#include "platform/files.h"

#include <cstdint>
#include <cstring>
#include <elf.h>

namespace c812 {
namespace {

constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

#if defined(__arm__)
constexpr std::uint16_t kNativeMachine = EM_ARM;
#elif defined(__aarch64__)
constexpr std::uint16_t kNativeMachine = EM_AARCH64;
#elif defined(__x86_64__)
constexpr std::uint16_t kNativeMachine = EM_X86_64;
#elif defined(__i386__)
constexpr std::uint16_t kNativeMachine = EM_386;
#else
#error "machine of this build unknown to the upload check"
#endif

// e_type and e_machine lie at the same offsets in both ELF classes.
constexpr std::size_t kTypeOffset = offsetof(Elf32_Ehdr, e_type);
constexpr std::size_t kMachineOffset = offsetof(Elf32_Ehdr, e_machine);
static_assert(kTypeOffset == offsetof(Elf64_Ehdr, e_type));
static_assert(kMachineOffset == offsetof(Elf64_Ehdr, e_machine));

// Copies instead of casting, so the offset needs no alignment. The bytes are taken in native
// order, which is right only once EI_DATA has been compared.
std::uint16_t half_at(const unsigned char* header, std::size_t offset) {
    std::uint16_t value;
    std::memcpy(&value, header + offset, sizeof value);
    return value;
}

} // namespace

bool Is_Native_ELF(const std::string& path, ElfKind kind) {
    unsigned char header[sizeof(Elf64_Ehdr)] = {};
    int fd = files::open_read(path);
    if (fd < 0)
        return false;
    std::size_t n = files::read_full(fd, header, sizeof header);
    files::close(fd);
    // A 32-bit header has 52 bytes and a 64-bit one 64, so on a 32-bit build a read that does not
    // fill the buffer can still be enough.
    const std::size_t needed = kNativeClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (n < needed || std::memcmp(header, ELFMAG, SELFMAG) != 0 ||
        header[EI_CLASS] != kNativeClass || header[EI_DATA] != kNativeData ||
        header[EI_VERSION] != EV_CURRENT || half_at(header, kMachineOffset) != kNativeMachine)
        return false;
    const std::uint16_t type = half_at(header, kTypeOffset);
    // ET_DYN is accepted because position-independent programs carry it; a kernel module is a
    // relocatable object.
    return kind == ElfKind::kernel_module ? type == ET_REL : type == ET_EXEC || type == ET_DYN;
}

} // namespace c812
