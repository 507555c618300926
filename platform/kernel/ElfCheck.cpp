/*
 * Judges from a file's first bytes and its full size whether it is a complete shared object for
 * the machine this code is built for. CheckElfImage goes from the identification bytes to the
 * header, the program headers and the section header range, and each step relies on the ones
 * before it. The first failure ends the check through Refuse, with the reason in the caller's
 * string.
 */
#include "kernel/ElfCheck.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace platform {

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#elif defined(__riscv)
constexpr int kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int kMachine = EM_PPC64;
#else
#error "the add-on check needs this machine's ELF architecture"
#endif

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif
// More program headers than any real library has.
constexpr size_t kMaxProgramHeaders = 1024;

// Whether [offset, offset + length) lies inside `size` bytes, without overflowing.
bool Inside(uint64 offset, uint64 length, uint64 size)
{
    // Subtracting after the first test cannot wrap, while a sum could: offset 0xFFFFFFFFFFFFFFF0
    // plus length 0x20 gives 0x10, which would seem to fit into 100 bytes.
    return offset <= size && length <= size - offset;
}

// Returns false so that callers can report and leave in one statement; problem may be NULL.
bool Refuse(std::string* problem, const char* why)
{
    if (problem != NULL)
        *problem = why;
    return false;
}

} // namespace

bool CheckElfImage(const void* head, size_t size, uint64 fileSize, std::string* problem)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(head);
    if (head == NULL || size > fileSize)
        return Refuse(problem, "it cannot be read whole");
    if (size < EI_NIDENT || memcmp(bytes, ELFMAG, SELFMAG) != 0)
        return Refuse(problem, "it is no ELF file");
    if (bytes[EI_CLASS] != kClass)
        return Refuse(problem, "it is an ELF file of another word size than this machine's");
    if (bytes[EI_DATA] != kByteOrder)
        return Refuse(problem, "it is an ELF file of another byte order than this machine's");
    if (bytes[EI_VERSION] != EV_CURRENT)
        return Refuse(problem, "it is an ELF file of an unknown version");
    ElfW(Ehdr) header;
    if (size < sizeof(header))
        return Refuse(problem, "its ELF header is cut short");
    // Copied out because the caller's buffer need not be aligned for the header type.
    memcpy(&header, bytes, sizeof(header));
    if (header.e_machine != kMachine)
        return Refuse(problem, "it is made for another architecture than this machine's");
    if (header.e_type != ET_DYN)
        return Refuse(problem, "it is no shared object");
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
        header.e_phnum > kMaxProgramHeaders)
        return Refuse(problem, "its program headers are damaged");
    // With 56-byte entries in 64-bit files, the cap of 1024 keeps the table within 57344 bytes.
    const uint64 tableSize = uint64(header.e_phnum) * sizeof(ElfW(Phdr));
    if (!Inside(header.e_phoff, tableSize, fileSize))
        return Refuse(problem, "its program headers lie beyond its end (cut short?)");
    // The loop below reads the table from head, so it must lie within the bytes passed in, not
    // just within the file.
    if (!Inside(header.e_phoff, tableSize, size))
        return Refuse(problem, "its program headers lie too far into it");

    bool loads = false, dynamic = false;
    for (size_t i = 0; i < header.e_phnum; i++) {
        ElfW(Phdr) segment;
        memcpy(&segment, bytes + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        if (!Inside(segment.p_offset, segment.p_filesz, fileSize))
            return Refuse(problem, "a segment lies beyond its end (cut short?)");
        if (segment.p_type == PT_LOAD) {
            // The opposite is normal: memory beyond the file's part is zero-filled, as for
            // uninitialised data.
            if (segment.p_filesz > segment.p_memsz)
                return Refuse(problem, "a segment is bigger in the file than in memory");
            loads = true;
        } else {
            dynamic = true;
        }
    }
    if (!loads)
        return Refuse(problem, "it has nothing to load");
    if (!dynamic)
        return Refuse(problem, "it has no dynamic section");
    // Section headers are optional, so a file without them passes. Linkers usually put them last,
    // which makes their range a good sign of a truncated file.
    if (header.e_shoff != 0 && header.e_shnum != 0 &&
        (header.e_shentsize != sizeof(ElfW(Shdr)) ||
         !Inside(header.e_shoff, uint64(header.e_shnum) * sizeof(ElfW(Shdr)), fileSize)))
        return Refuse(problem, "its section headers lie beyond its end (cut short?)");
    return true;
}

} // namespace platform
