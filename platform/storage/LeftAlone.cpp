/*
 * Keeps a process-wide set of boot paths that could not be read and prints the lines about failed
 * reads and saves to standard error. A failed open for reading in BFile lands in NoteUnreadable,
 * which fills the set; IsLeftAlone and SaySaveFailed consult it later, so entries last until the
 * process ends. One mutex guards the set and is released before anything is printed.
 */
#include "storage/LeftAlone.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <unistd.h>

#include "storage/BootVolume.h"
#include "support/ErrorTexts.h"

namespace platform {

namespace {

std::mutex sLock;
std::set<std::string>* sLeftAlone = NULL; // never destroyed: saves may come at exit

std::string HostPathOf(const std::string& bootPath)
{
    std::string host;
    if (HostPathFor(bootPath.c_str(), &host, false) == B_OK)
        return host;
    // Drops "/boot" and keeps the slash, so "/boot/home/a" adds "/home/a" to the root; callers
    // have already checked for the "/boot/" prefix.
    return BootVolumeRoot() + bootPath.substr(5);
}

std::string WhatItIs(status_t status)
{
    switch (status) {
    case B_NOT_ALLOWED:
        return "is a link that leads out of the boot volume";
    case B_IS_A_DIRECTORY:
        return "is a folder, not a file";
    case B_BAD_VALUE:
    case B_BAD_TYPE:
        return "is no regular file";
    default:
        return "cannot be read: " + DescribeStatus(status);
    }
}

} // namespace

void NoteUnreadable(const std::string& bootPath, status_t status)
{
    // A shortage of memory or descriptors says nothing about the file itself, so it must not block
    // later saves. The prefix test also drops the empty path BFile passes when normalising fails.
    if (status == B_OK || status == B_ENTRY_NOT_FOUND || status == B_NOT_A_DIRECTORY ||
        status == B_NO_MEMORY || status == B_NO_MORE_FDS || bootPath.compare(0, 6, "/boot/") != 0)
        return;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (sLeftAlone == NULL)
            sLeftAlone = new std::set<std::string>;
        if (!sLeftAlone->insert(bootPath).second)
            return;
    }
    fprintf(stderr, "%s: %s %s; it is left alone and not saved over until the next start\n",
            program_invocation_short_name, HostPathOf(bootPath).c_str(), WhatItIs(status).c_str());
}

bool IsLeftAlone(const std::string& bootPath)
{
    std::lock_guard<std::mutex> lock(sLock);
    return sLeftAlone != NULL && sLeftAlone->count(bootPath) != 0;
}

namespace {

std::string WithoutTemporarySuffix(std::string path)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && IsTemporaryName(path.substr(slash + 1)))
        path.erase(path.rfind(kTemporaryInfix));
    return path;
}

} // namespace

void SaySaveFailed(const std::string& bootPath, status_t status)
{
    // Stripped before the lookup, since the set is searched by the final file's name.
    const std::string path = WithoutTemporarySuffix(bootPath);
    if (path.compare(0, 6, "/boot/") != 0 || IsLeftAlone(path))
        return; // said when it could not be read
    fprintf(stderr, "%s: cannot save %s: %s\n", program_invocation_short_name,
            HostPathOf(path).c_str(), DescribeStatus(status).c_str());
}

void SaySaveFailedAt(int fd, status_t status)
{
    char host[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator, so one byte is kept for it.
    const ssize_t length = readlink(link.c_str(), host, sizeof(host) - 1);
    if (length <= 0)
        return;
    host[length] = '\0';
    fprintf(stderr, "%s: cannot save %s: %s\n", program_invocation_short_name,
            WithoutTemporarySuffix(host).c_str(), DescribeStatus(status).c_str());
}

} // namespace platform
