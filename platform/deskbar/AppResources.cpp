/*
 * Converts application resources to and from the fixed-size record, in both directions on plain
 * data with no state kept between calls. Writing zeroes the record first and then copies each
 * value through helpers that refuse anything that does not fit. Reading walks the ELF file from
 * header to section table to section names, and decodes the first section with the right name.
 * Offsets and sizes come from the file, so each read goes through one bounds check against the
 * file's length.
 */
#include "deskbar/AppResources.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Stops at the first NUL or at the field's end, so a field filled to its last byte without a NUL
// is still read within bounds.
std::string Field(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Reads `size` bytes at `offset`, all or nothing. Only the headers, the section names and the
// record are read: images are large.
bool ReadAt(std::ifstream& in, uint64 fileSize, uint64 offset, void* into, uint64 size)
{
    // Subtracting avoids the wrap-around that offset + size could have: in a 100-byte file, offset
    // 90 with size 20 fails because 20 > 10.
    if (offset > fileSize || size > fileSize - offset)
        return false;
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(into), static_cast<std::streamsize>(size)));
}

// Copies `from` with its NUL into a field of `size` bytes; false when it does not fit.
bool PutField(char* field, size_t size, const std::string& from)
{
    // The NUL needs a byte too, so a 64-byte field takes at most 63 characters. An embedded NUL
    // would cut the string short when read back.
    if (from.size() >= size || from.find('\0') != std::string::npos)
        return false;
    memcpy(field, from.c_str(), from.size() + 1);
    return true;
}

bool PutIcon(uint8* field, size_t size, const std::vector<uint8>& icon)
{
    if (icon.empty()) {
        memset(field, B_TRANSPARENT_ICON_INDEX, size);
        return true;
    }
    if (icon.size() != size)
        return false;
    memcpy(field, icon.data(), size);
    return true;
}

} // namespace

// On failure the record may be partly filled, so use it only after B_OK.
status_t MakeAppResourcesRecord(const AppResources& resources, app_resources_record* record)
{
    if (record == NULL)
        return B_BAD_VALUE;
    memset(record, 0, sizeof(*record));
    memcpy(record->magic, "APPRES01", sizeof(record->magic));
    if (resources.signature.empty() ||
        !PutField(record->signature, sizeof(record->signature), resources.signature) ||
        !PutField(record->file_type, sizeof(record->file_type), resources.fileType) ||
        !PutField(record->short_info, sizeof(record->short_info), resources.shortInfo) ||
        !PutField(record->long_info, sizeof(record->long_info), resources.longInfo))
        return B_BAD_VALUE;
    record->flags = resources.flags;
    memcpy(record->version, resources.version, sizeof(record->version));
    memcpy(record->system_version, resources.systemVersion, sizeof(record->system_version));
    // The list ends at the first empty string, so it holds no empty type and keeps a NUL to spare.
    size_t at = 0;
    for (const std::string& type : resources.supportedTypes) {
        // The last byte stays zero from the memset and ends the list: a single type of 254
        // characters uses 255 of the 256 bytes and fits, one of 255 is refused.
        if (type.empty() || at + type.size() + 1 >= sizeof(record->supported_types) ||
            !PutField(record->supported_types + at, sizeof(record->supported_types) - at, type))
            return B_BAD_VALUE;
        at += type.size() + 1;
    }
    memcpy(record->palette, resources.palette, sizeof(record->palette));
    if (!PutIcon(record->large_icon, sizeof(record->large_icon), resources.largeIcon) ||
        !PutIcon(record->mini_icon, sizeof(record->mini_icon), resources.miniIcon))
        return B_BAD_VALUE;
    return B_OK;
}

// Failures before the record has been checked leave `resources` untouched; an empty signature
// gives B_BAD_DATA after the fields were filled.
status_t ReadAppResources(const char* hostPath, AppResources* resources)
{
    if (hostPath == NULL || resources == NULL)
        return B_BAD_VALUE;
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    if (!in)
        return B_ENTRY_NOT_FOUND;
    const uint64 fileSize = static_cast<uint64>(in.tellg());

    Elf64_Ehdr header;
    // The index check also refuses an image with no sections, since 0 >= 0, so the names section
    // looked up below exists.
    if (!ReadAt(in, fileSize, 0, &header, sizeof(header)) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return B_NOT_AN_EXECUTABLE;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(in, fileSize, header.e_shoff, sections.data(),
                uint64(header.e_shnum) * sizeof(Elf64_Shdr)))
        return B_NOT_AN_EXECUTABLE;
    const Elf64_Shdr& namesSection = sections[header.e_shstrndx];
    // An implausible size becomes 0 rather than a huge allocation; no name can then match.
    std::string names(namesSection.sh_size < fileSize ? namesSection.sh_size : 0, '\0');
    if (!ReadAt(in, fileSize, namesSection.sh_offset, names.data(), names.size()))
        return B_NOT_AN_EXECUTABLE;

    for (const Elf64_Shdr& section : sections) {
        // The string's own terminator stops strcmp even if the last name in the file has none.
        if (section.sh_name >= names.size() ||
            strcmp(names.c_str() + section.sh_name, B_APP_RESOURCES_SECTION) != 0)
            continue;
        app_resources_record record;
        // A NOBITS section occupies no bytes in the file, so its offset would lead to unrelated
        // data.
        if (section.sh_type == SHT_NOBITS || section.sh_size != sizeof(record) ||
            !ReadAt(in, fileSize, section.sh_offset, &record, sizeof(record)) ||
            memcmp(record.magic, "APPRES01", 8) != 0)
            return B_BAD_DATA;
        resources->signature = Field(record.signature, sizeof(record.signature));
        resources->fileType = Field(record.file_type, sizeof(record.file_type));
        resources->flags = record.flags;
        memcpy(resources->version, record.version, sizeof(record.version));
        resources->shortInfo = Field(record.short_info, sizeof(record.short_info));
        resources->longInfo = Field(record.long_info, sizeof(record.long_info));
        memcpy(resources->systemVersion, record.system_version, sizeof(record.system_version));
        resources->supportedTypes.clear();
        for (size_t at = 0; at < sizeof(record.supported_types);) {
            const std::string type =
                Field(record.supported_types + at, sizeof(record.supported_types) - at);
            if (type.empty())
                break;
            resources->supportedTypes.push_back(type);
            // Steps over the type and its NUL: "a/b" at 0 puts the next type at 4. An unterminated
            // last type moves `at` past the end, which stops the loop.
            at += type.size() + 1;
        }
        memcpy(resources->palette, record.palette, sizeof(record.palette));
        // Icons come back at full size, so one left empty when the record was made returns as 1024
        // transparent indices, not as an empty vector.
        resources->largeIcon.assign(record.large_icon,
                                    record.large_icon + sizeof(record.large_icon));
        resources->miniIcon.assign(record.mini_icon, record.mini_icon + sizeof(record.mini_icon));
        return resources->signature.empty() ? B_BAD_DATA : B_OK;
    }
    return B_NAME_NOT_FOUND;
}

} // namespace platform
