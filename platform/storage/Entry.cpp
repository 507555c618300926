/*
 * Keeps an entry as its normalised boot path, not as an open descriptor, and asks the host anew
 * whether it exists and what it is. An entry_ref carries its folder's boot path beside the device
 * and inode numbers; joined with the name it gives the path back, so a BEntry set from a ref goes
 * the same way as one set from a path. The questions use host paths, while renaming and removing
 * work from descriptors of the parent folders. A SetTo() must have succeeded first: otherwise the
 * questions answer false and the operations return the stored status.
 */
#include <Entry.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Path.h>

#include "storage/BootVolume.h"
#include "storage/EntryRefAccess.h"
#include "storage/LeftAlone.h"

namespace {

// Follows links, so a link to a folder inside the volume counts. "/" is not on the volume and
// gives false.
bool IsFolder(const std::string& bootPath)
{
    std::string host;
    struct stat info;
    return platform::HostPathFor(bootPath.c_str(), &host) == B_OK &&
           stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Expects a normalised absolute path: "/boot/home" gives "/boot", and "/boot" gives "/".
std::string ParentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

// entry_ref

std::string platform::EntryRefAccess::PathOf(const entry_ref& ref)
{
    // A ref built from numbers alone has no folder path, and the numbers are not searched for one.
    // The empty string tells the caller that there is no path.
    if (ref.folder.empty() || ref.name == NULL)
        return std::string();
    return ref.folder == "/" ? "/" + std::string(ref.name) : ref.folder + "/" + ref.name;
}

// The folder need not exist: the numbers then stay -1, and the ref is still good through its
// folder path. The status is that of copying the name.
status_t platform::EntryRefAccess::Set(entry_ref* ref, const std::string& bootPath)
{
    if (bootPath == "/")
        return B_ENTRY_NOT_FOUND;
    ref->folder = ParentOf(bootPath);
    ref->device = -1;
    ref->directory = static_cast<ino_t>(-1);
    std::string host;
    struct stat info;
    if (HostPathFor(ref->folder.c_str(), &host) == B_OK && stat(host.c_str(), &info) == 0) {
        ref->device = info.st_dev;
        ref->directory = info.st_ino;
    }
    return ref->set_name(LeafOf(bootPath).c_str());
}

entry_ref::entry_ref() : device(-1), directory(static_cast<ino_t>(-1)), name(NULL) {}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* entryName)
    : device(dev), directory(dir), name(NULL)
{
    set_name(entryName);
}

// Each ref owns its own copy of the name. `name` is set to NULL first because set_name() frees
// what it finds there.
entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(NULL), folder(other.folder)
{
    set_name(other.name);
}

entry_ref::~entry_ref()
{
    free(name);
}

// The old name is freed before the new one is copied, so newName must not point into it. NULL
// clears the name and is no error; when memory runs out the ref is left without a name.
status_t entry_ref::set_name(const char* newName)
{
    free(name);
    name = NULL;
    if (newName == NULL)
        return B_OK;
    name = strdup(newName);
    return name != NULL ? B_OK : B_NO_MEMORY;
}

bool entry_ref::operator==(const entry_ref& other) const
{
    bool sameName = (name == NULL && other.name == NULL) ||
                    (name != NULL && other.name != NULL && strcmp(name, other.name) == 0);
    return sameName && device == other.device && directory == other.directory &&
           folder == other.folder;
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
    // Without this check, assigning a ref to itself would free the name and then copy from the
    // freed memory.
    if (this != &other) {
        device = other.device;
        directory = other.directory;
        folder = other.folder;
        set_name(other.name);
    }
    return *this;
}

// Neither the entry nor its folder has to exist. The ref is left as it was when the path is
// refused.
status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (ref == NULL)
        return B_BAD_VALUE;
    std::string normalized;
    status_t status = platform::NormalizeBootPath(path, &normalized);
    if (status != B_OK)
        return status;
    return platform::EntryRefAccess::Set(ref, normalized);
}

// BEntry

BEntry::BEntry() : fStatus(B_NO_INIT) {}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT)
{
    SetTo(ref, traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry::~BEntry() = default;

status_t BEntry::SetTo(const char* path, bool)
{
    Unset();
    std::string normalized;
    status_t status = platform::NormalizeBootPath(path, &normalized);
    if (status != B_OK)
        return fStatus = status == B_BAD_VALUE ? B_BAD_VALUE : B_ENTRY_NOT_FOUND;
    // Only the parent has to be a folder, so an entry about to be created is set with B_OK and
    // Exists() tells whether it is there. "/boot" is let through by name, as its parent "/" would
    // fail the test.
    if (normalized == "/boot" || IsFolder(ParentOf(normalized))) {
        fPath = normalized;
        return fStatus = B_OK;
    }
    return fStatus = B_ENTRY_NOT_FOUND;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    if (ref == NULL) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    std::string path = platform::EntryRefAccess::PathOf(*ref);
    // A ref without a path is passed on as NULL, which ends as B_BAD_VALUE.
    return SetTo(path.empty() ? NULL : path.c_str(), traverse);
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

// The last link is not followed: a link that leads nowhere or out of the volume exists as an
// entry, though IsFile() and IsDirectory(), which follow it, say false.
bool BEntry::Exists() const
{
    std::string host;
    struct stat info;
    return fStatus == B_OK && platform::HostPathFor(fPath.c_str(), &host, false) == B_OK &&
           lstat(host.c_str(), &info) == 0;
}

bool BEntry::IsFile() const
{
    std::string host;
    struct stat info;
    return fStatus == B_OK && platform::HostPathFor(fPath.c_str(), &host) == B_OK &&
           stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool BEntry::IsDirectory() const
{
    return fStatus == B_OK && IsFolder(fPath);
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == NULL)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return path->SetTo(fPath.c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == NULL)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return platform::EntryRefAccess::Set(ref, fPath);
}

status_t BEntry::GetParent(BEntry* parent) const
{
    if (parent == NULL)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    if (fPath == "/boot")
        return B_ENTRY_NOT_FOUND;
    // The parent's path is a separate string that lives until the call returns, so `parent` may be
    // this same entry.
    return parent->SetTo(ParentOf(fPath).c_str());
}

// The buffer must have room for B_FILE_NAME_LENGTH bytes. A name of just that length is refused,
// since its closing zero would not fit.
status_t BEntry::GetName(char* buffer) const
{
    if (buffer == NULL)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    std::string leaf = LeafOf(fPath);
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    memcpy(buffer, leaf.c_str(), leaf.size() + 1);
    return B_OK;
}

// The entry takes the new path only once the host has renamed it; after any failure it still
// stands for the old one. Renaming to the same path succeeds without touching the host.
status_t BEntry::Rename(const char* path, bool clobber)
{
    if (fStatus != B_OK)
        return fStatus;
    if (path == NULL || path[0] == '\0')
        return B_BAD_VALUE;
    if (fPath == "/boot")
        return B_NOT_ALLOWED;
    // A relative name starts from the entry's own folder: for "/boot/home/a", "b" gives
    // "/boot/home/b" and "../b" gives "/boot/b".
    std::string target = path[0] == '/' ? std::string(path) : ParentOf(fPath) + "/" + path;
    std::string normalized;
    status_t status = platform::NormalizeBootPath(target.c_str(), &normalized);
    if (status != B_OK)
        return status;
    if (normalized == fPath)
        return B_OK;
    if (normalized == "/boot")
        return B_NOT_ALLOWED;

    // What this process could not read there is never replaced by it (said when it was read).
    if (clobber && platform::IsLeftAlone(normalized))
        return B_NOT_ALLOWED;
    std::string to;
    if ((status = platform::HostPathFor(normalized.c_str(), &to, false)) != B_OK)
        return status;
    // A link there is never replaced by a file: what it leads to is, while that stays inside
    // the volume; one that leads out is refused.
    struct stat seen;
    // Only a replacing rename goes through a link. Without clobber the link itself occupies the
    // name, and the rename is refused because of it.
    const bool throughLink = clobber && lstat(to.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode);
    if (throughLink && (status = platform::HostPathFor(normalized.c_str(), &to, true)) != B_OK) {
        platform::NoteUnreadable(normalized, status == B_LINK_LIMIT ? status : B_NOT_ALLOWED);
        return B_NOT_ALLOWED;
    }
    // Both folders reached from the volume's root by the kernel, never through a link out.
    int fromFolder = -1, toFolder = -1;
    std::string fromName, toName;
    // The source's last link is not followed, so renaming a link moves the link and leaves what it
    // leads to in place.
    if ((status = platform::OpenBootParent(fPath.c_str(), false, &fromFolder, &fromName)) != B_OK)
        return status;
    if ((status = platform::OpenBootParent(normalized.c_str(), throughLink, &toFolder, &toName)) !=
        B_OK) {
        close(fromFolder);
        return status;
    }
    int result = renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(),
                           clobber ? 0 : RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !clobber) {
        // A file system without RENAME_NOREPLACE: check first, at the cost of a small race.
        struct stat info;
        if (fstatat(toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            close(fromFolder);
            close(toFolder);
            return B_FILE_EXISTS;
        }
        result = renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str());
    }
    // Saved because the two close() calls may change errno, and put back for the status below.
    const int error = errno;
    close(fromFolder);
    close(toFolder);
    errno = error;
    if (result != 0) {
        status = platform::StatusFromErrno(errno);
        if (clobber)
            platform::SaySaveFailed(normalized, status);
        return status;
    }
    fPath = normalized;
    return B_OK;
}

// A link is removed itself, not its target. The path and status stay as they are, so the entry can
// be asked or used again afterwards.
status_t BEntry::Remove()
{
    if (fStatus != B_OK)
        return fStatus;
    if (fPath == "/boot")
        return B_NOT_ALLOWED;
    int folder = -1;
    std::string name;
    status_t status = platform::OpenBootParent(fPath.c_str(), false, &folder, &name);
    if (status != B_OK)
        return status;
    // Tried as a file first; Linux answers EISDIR for a folder, and only then is it removed as
    // one, which works only when it is empty.
    int result = unlinkat(folder, name.c_str(), 0);
    if (result != 0 && errno == EISDIR)
        result = unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    const int error = errno;
    close(folder);
    return result == 0 ? B_OK : platform::StatusFromErrno(error);
}

BEntry& BEntry::operator=(const BEntry& other) = default;

// Compares the normalised text, not the host's inode: two paths that reach one file through a link
// are different entries, while two entries never set are equal.
bool BEntry::operator==(const BEntry& other) const
{
    return fStatus == other.fStatus && fPath == other.fPath;
}
