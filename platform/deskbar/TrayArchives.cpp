#include "deskbar/TrayArchives.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "storage/BootVolume.h"

namespace platform {

namespace {

constexpr char kMagic[] = "TRAYARC1";
constexpr size_t kMagicSize = 8;

void PutLength(std::string* out, uint32 length)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<char>((length >> shift) & 0xff));
}

uint32 GetLength(const char* in)
{
    uint32 length = 0;
    for (int i = 0; i < 4; i++)
        length |= static_cast<uint32>(static_cast<uint8>(in[i])) << (8 * i);
    return length;
}

} // namespace

TrayArchives::TrayArchives(std::string bootPath) : fBootPath(std::move(bootPath)) {}

status_t TrayArchives::Save(const std::vector<BMessage>& archives) const
{
    std::string bytes(kMagic, kMagicSize);
    for (const BMessage& archive : archives) {
        const ssize_t size = archive.FlattenedSize();
        if (size <= 0 || static_cast<uint32>(size) > kMaxRecord)
            return B_BAD_VALUE;
        std::string record(static_cast<size_t>(size), '\0');
        const status_t status = archive.Flatten(record.data(), size);
        if (status != B_OK)
            return status;
        PutLength(&bytes, static_cast<uint32>(size));
        bytes += record;
    }

    return ReplaceBootFile(fBootPath.c_str(), bytes.data(), bytes.size());
}

std::vector<BMessage> TrayArchives::Load(std::vector<std::string>* problems) const
{
    std::vector<BMessage> archives;
    auto report = [problems](const std::string& problem) {
        if (problems != NULL)
            problems->push_back(problem);
    };
    std::string host;
    if (HostPathFor(fBootPath.c_str(), &host) != B_OK)
        return archives;
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return archives;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kMagicSize || memcmp(bytes.data(), kMagic, kMagicSize) != 0) {
        report("not a tray archive file");
        return archives;
    }
    size_t at = kMagicSize;
    for (int32 index = 0; at < bytes.size(); index++) {
        if (bytes.size() - at < 4) {
            report("archive " + std::to_string(index) + " is truncated");
            break;
        }
        const uint32 length = GetLength(bytes.data() + at);
        at += 4;
        if (length > kMaxRecord || length > bytes.size() - at) {
            report("archive " + std::to_string(index) + " is truncated or too large");
            break;
        }
        BMessage archive;
        if (archive.Unflatten(bytes.data() + at, static_cast<ssize_t>(length)) == B_OK)
            archives.push_back(archive);
        else
            report("archive " + std::to_string(index) + " is corrupt");
        at += length;
    }
    return archives;
}

} // namespace platform
