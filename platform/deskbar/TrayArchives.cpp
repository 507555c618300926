/*
 * Packs a list of messages into one byte string and unpacks it again, with the same limits applied
 * in both directions. Save builds the whole file in memory and hands it to ReplaceBootFile only
 * after the last check has passed, so an early return leaves the old file as it was. Load walks
 * the records by their length prefixes, keeps those that unflatten and gathers phrases about the
 * rest. Neither changes the object.
 */
#include "deskbar/TrayArchives.h"

#include <cstring>

#include "storage/BootVolume.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

constexpr char kMagic[] = "TRAYARC1";
constexpr size_t kMagicSize = 8;

// Lowest byte first, whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00.
void PutLength(std::string* out, uint32 length)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<char>((length >> shift) & 0xff));
}

// The caller must have checked that four bytes are there. The cast to uint8 matters where char is
// signed: a byte 0xC8 would otherwise widen to 0xFFFFFFC8 and spoil the higher bytes.
uint32 GetLength(const char* in)
{
    uint32 length = 0;
    for (int i = 0; i < 4; i++)
        length |= static_cast<uint32>(static_cast<uint8>(in[i])) << (8 * i);
    return length;
}

std::string Archive(int32 index)
{
    return "archive " + std::to_string(index);
}

// Why a file that is there cannot be read, as a phrase after its name.
std::string Unreadable(status_t status, const BootFileContent& content)
{
    if (status == B_IS_A_DIRECTORY || status == B_BAD_TYPE)
        return std::string("is a ") + content.kind + ", not a file";
    if (status == B_NOT_ALLOWED)
        return "is a link that leads out of the boot volume";
    return "cannot be read: " + DescribeStatus(status);
}

} // namespace

TrayArchives::TrayArchives(std::string bootPath, Limits limits)
    : fBootPath(std::move(bootPath)), fLimits(limits)
{
}

std::string TrayArchives::HostPath() const
{
    std::string host;
    return HostPathFor(fBootPath.c_str(), &host) == B_OK ? host : fBootPath;
}

status_t TrayArchives::Save(const std::vector<BMessage>& archives) const
{
    if (archives.size() > static_cast<size_t>(fLimits.records))
        return B_BAD_VALUE;
    // The magic counts towards the file limit. An empty list writes these 8 bytes alone, which
    // load as no archives and no problem.
    std::string bytes(kMagic, kMagicSize);
    for (const BMessage& archive : archives) {
        // The size is tested for zero and negative values first, since the cast would turn a
        // negative one into a huge length.
        const ssize_t size = archive.FlattenedSize();
        if (size <= 0 || static_cast<uint32>(size) > fLimits.record)
            return B_BAD_VALUE;
        std::string record(static_cast<size_t>(size), '\0');
        const status_t status = archive.Flatten(record.data(), size);
        if (status != B_OK)
            return status;
        PutLength(&bytes, static_cast<uint32>(size));
        bytes += record;
        if (bytes.size() > fLimits.file)
            return B_BAD_VALUE;
    }

    return ReplaceBootFile(fBootPath.c_str(), bytes.data(), bytes.size());
}

std::vector<BMessage> TrayArchives::Load(std::vector<std::string>* problems, status_t* status) const
{
    std::vector<BMessage> archives;
    std::vector<std::string> found;
    BootFileContent content;
    const status_t read = ReadBootFile(fBootPath.c_str(), fLimits.file, &content);
    if (status != NULL)
        *status = read == B_ENTRY_NOT_FOUND ? B_OK : read;
    if (read != B_OK) {
        if (read != B_ENTRY_NOT_FOUND)
            found.push_back(Unreadable(read, content));
        if (problems != NULL)
            *problems = found;
        return archives;
    }

    const std::string& bytes = content.bytes;
    // True when the file is longer than the part that was read, so its last record may end early
    // through no damage.
    const bool cut = content.size > bytes.size();
    int32 corrupt = 0;
    int32 firstCorrupt = -1;
    int32 index = 0;
    size_t at = kMagicSize;
    if (bytes.size() < kMagicSize || memcmp(bytes.data(), kMagic, kMagicSize) != 0) {
        found.push_back("not a tray archive file");
        // Skips the record loop but still reaches the report of a cut file below.
        at = bytes.size();
    }
    for (; at < bytes.size(); index++) {
        // Tested only while bytes remain, so a file with exactly the permitted number of records
        // gives no complaint.
        if (index == fLimits.records) {
            found.push_back("only the first " + std::to_string(fLimits.records) +
                            " archives are read");
            break;
        }
        // A record cut by the size limit is no damage of its own: the limit says it.
        if (bytes.size() - at < 4) {
            if (!cut)
                found.push_back(Archive(index) + " is truncated");
            break;
        }
        const uint32 length = GetLength(bytes.data() + at);
        at += 4;
        // Compared with the bytes left, so no sum can overflow. With 10 bytes left, a length of 20
        // is damage in a whole file but ends the loop silently in a cut one. Either way reading
        // stops, because the next record's start is unknown.
        if (length > fLimits.record || (length > bytes.size() - at && !cut)) {
            found.push_back(Archive(index) + " is truncated or too large");
            break;
        }
        if (length > bytes.size() - at)
            break;
        BMessage archive;
        if (archive.Unflatten(bytes.data() + at, static_cast<ssize_t>(length)) == B_OK) {
            // A record that fails to unflatten is skipped by its length, so the ones after it
            // still load. The index counts it too: numbers in the phrases are zero-based places in
            // the file, not in the returned vector.
            archives.push_back(archive);
        } else if (corrupt++ == 0) {
            firstCorrupt = index;
        }
        at += length;
    }
    // Goes in front of any phrase about where reading stopped. If records 2 and 5 fail, it reads
    // "2 archives are corrupt, the first archive 2".
    if (corrupt == 1)
        found.insert(found.begin(), Archive(firstCorrupt) + " is corrupt");
    else if (corrupt > 1)
        found.insert(found.begin(), std::to_string(corrupt) + " archives are corrupt, the first " +
                                        Archive(firstCorrupt));
    if (cut)
        found.push_back("only the first " + std::to_string(bytes.size()) + " of its " +
                        std::to_string(content.size) + " bytes are read");
    if (problems != NULL)
        *problems = found;
    return archives;
}

} // namespace platform
