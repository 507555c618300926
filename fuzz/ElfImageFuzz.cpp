// The bytes of an add-on's file, looked at as the loader's gate looks at them before dlopen: an
// accepted file has its ELF header, its program headers inside what was read, and every loaded
// segment inside the file; the same bytes judged as the start of a longer file, or cut at any
// point, never make the gate read beyond what it was given.
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/ElfCheck.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        abort();
}

// What an accepted file must be, read again the plain way.
void CheckAccepted(const uint8_t* data, size_t size, uint64_t fileSize)
{
    ElfW(Ehdr) header;
    Require(size >= sizeof(header) && memcmp(data, ELFMAG, SELFMAG) == 0);
    memcpy(&header, data, sizeof(header));
    Require(header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum > 0);
    Require(header.e_phoff <= size && header.e_phnum * sizeof(ElfW(Phdr)) <= size - header.e_phoff);
    for (size_t i = 0; i < header.e_phnum; i++) {
        ElfW(Phdr) segment;
        memcpy(&segment, data + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_LOAD)
            Require(segment.p_offset <= fileSize &&
                    segment.p_filesz <= fileSize - segment.p_offset);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past it is a sanitizer's report.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* head = bytes.empty() ? NULL : bytes.data();
    std::string problem;
    if (platform::CheckElfImage(head, size, size, &problem))
        CheckAccepted(head, size, size);
    else
        Require(!problem.empty());
    // The same bytes as the start of a file twice as long: only what was read is looked at.
    if (head != NULL && platform::CheckElfImage(head, size, uint64_t(size) * 2, &problem))
        CheckAccepted(head, size, uint64_t(size) * 2);
    // Cut at a point the input's last byte chooses.
    if (size > 1) {
        const size_t cut = data[size - 1] % size;
        const std::vector<uint8_t> start(data, data + cut);
        if (platform::CheckElfImage(start.empty() ? NULL : start.data(), cut, cut, &problem))
            CheckAccepted(start.data(), cut, cut);
    }
    return 0;
}
