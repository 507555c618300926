/*
 * Remembers which add-on was being loaded when a process ended, through two files on the boot
 * volume: a mark for the load in progress and a list of the files refused from then on.
 * AddOnCrashedBefore first turns a leftover mark into a list entry, then looks the file up. It has
 * to run before the process's first MarkAddOnLoading, or that process's own mark would be taken
 * for a crash.
 */
#include "kernel/AddOnGuard.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "storage/BootVolume.h"

namespace platform {

namespace {

// The list is small: one line per file that ever crashed a desktop.
constexpr size_t kMaxList = 64 * 1024;

std::mutex sLock;
bool sRead = false;
std::string sCrashed;                // the list's lines
std::set<std::string>* sSaid = NULL; // never destroyed

// One line that tells this very file from another at the same path.
std::string Identity(const std::string& hostPath, const struct stat& info)
{
    char line[160];
    snprintf(line, sizeof(line), "%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 ".%09ld ",
             static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
             static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
             info.st_mtim.tv_nsec);
    // The newline ends the list entry and also shows that a mark was written to its end.
    return line + hostPath + "\n";
}

// Once per process: a mark left by the last one goes onto the list.
void ReadList()
{
    if (sRead)
        return;
    // Set before reading, so a failed read is not tried again and the list then counts as empty.
    sRead = true;
    BootFileContent list, mark;
    if (ReadBootFile(kCrashedAddOns, kMaxList, &list) == B_OK)
        sCrashed = list.bytes;
    if (ReadBootFile(kAddOnLoadingMark, 4096, &mark) == B_OK && !mark.bytes.empty() &&
        mark.bytes.back() == '\n') {
        if (sCrashed.find(mark.bytes) == std::string::npos && sCrashed.size() < kMaxList) {
            sCrashed += mark.bytes;
            ReplaceBootFile(kCrashedAddOns, sCrashed.data(), sCrashed.size());
        }
    }
    // The mark goes even when it was malformed or already listed, so it is judged once.
    MarkAddOnLoaded();
}

} // namespace

bool AddOnCrashedBefore(const std::string& hostPath, const struct stat& info)
{
    std::lock_guard<std::mutex> lock(sLock);
    ReadList();
    const std::string identity = Identity(hostPath, info);
    const size_t at = sCrashed.find(identity);
    // A match must start a line: "3 77 ..." is also found inside "13 77 ...", which is another
    // device's file.
    if (at == std::string::npos || (at != 0 && sCrashed[at - 1] != '\n'))
        return false;
    if (sSaid == NULL)
        sSaid = new std::set<std::string>;
    if (sSaid->insert(hostPath).second) {
        std::string list;
        HostPathFor(kCrashedAddOns, &list);
        fprintf(stderr,
                "%s: %s is skipped: a desktop ended while loading it (it is tried again once "
                "installed anew, or once it is taken off %s)\n",
                program_invocation_short_name, hostPath.c_str(), list.c_str());
    }
    return true;
}

void MarkAddOnLoading(const std::string& hostPath, const struct stat& info)
{
    const std::string identity = Identity(hostPath, info);
    ReplaceBootFile(kAddOnLoadingMark, identity.data(), identity.size(), 0600);
}

void MarkAddOnLoaded()
{
    std::string host;
    if (HostPathFor(kAddOnLoadingMark, &host) == B_OK)
        unlink(host.c_str());
}

} // namespace platform
