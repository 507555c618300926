// The boot volume: lexical normalisation of boot paths and their mapping into the host root,
// resolving links by hand so that none leads out of the root; what is opened, made or replaced
// there is then reached from the root's descriptor with the kernel keeping the way inside it.
#include "storage/BootVolume.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/Beneath.h"

namespace {

// Guards sRoot and sRootFd together. TakeRoot() writes both without locking, so Root() and
// SetBootVolumeRoot() hold the lock around it. A std::mutex cannot be taken twice by one thread,
// so nothing called with it held may go through Root() again.
std::mutex sRootLock;
std::string sRoot; // canonical host folder of "/boot"; empty until first needed
int sRootFd = -1;  // the root, opened O_PATH; -1 when unusable

// Counted over the whole walk of one path, not for each component: the 16th link is still
// followed, the 17th gives B_LINK_LIMIT. This is what ends a ring such as a link to b and b back
// to a.
constexpr int kMaxLinks = 16;

// Empty pieces are dropped, so leading, doubled and trailing slashes vanish: "/boot//home/" gives
// "boot" and "home". "." and ".." come out as they stand, for the caller to interpret.
std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Makes the root folder itself, before there is a descriptor to work below, so links on this way
// are followed as the host does. The path must be absolute, as each step is built with a leading
// slash.
status_t MakeHostFolders(const std::string& path)
{
    std::string partial;
    for (const std::string& component : SplitComponents(path)) {
        partial += "/" + component;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return platform::StatusFromErrno(errno);
    }
    // EEXIST is also what mkdir reports for a plain file, so only this last look tells whether the
    // path ends in a folder.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return platform::StatusFromErrno(errno);
    return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

status_t ResolveBelow(const std::string& root, const std::string& normalized, bool followLastLink,
                      std::string* relative);

// Maps a status of the calls below the root: a way out of it (EXDEV) or a link put on a way that
// was free of them (ELOOP) is refused.
status_t BeneathStatus(int negativeErrno)
{
    if (negativeErrno == -EXDEV || negativeErrno == -ELOOP)
        return B_NOT_ALLOWED;
    return platform::StatusFromErrno(-negativeErrno);
}

// The caller holds sRootLock. The new root is stored only after all standard folders exist below
// it, so a failure leaves the earlier root and its descriptor in use; folders made up to then stay
// on the host.
status_t TakeRoot(const std::string& folder, std::string* problem)
{
    status_t status = MakeHostFolders(folder);
    if (status != B_OK)
        return status;
    // ResolveBelow() compares absolute link targets with the root as text, which works only when
    // the root's own path is free of links and "..".
    char canonical[PATH_MAX];
    if (realpath(folder.c_str(), canonical) == NULL)
        return platform::StatusFromErrno(errno);
    const int rootFd = open(canonical, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return platform::StatusFromErrno(errno);
    // Made from the root down without following a link out of it: a "home" that leads elsewhere
    // must not get folders made out there.
    static const char* const kStandardFolders[] = {
        "/boot/home/config/settings",
        "/boot/home/config/add-ons",
        "/boot/system",
    };
    for (const char* standard : kStandardFolders) {
        std::string relative;
        // Given the new root directly: sRoot does not hold it yet, and asking Root() here would
        // wait for the lock the caller already holds.
        status = ResolveBelow(canonical, standard, true, &relative);
        int fd = -1;
        if (status == B_OK) {
            fd = platform::MakeFoldersBeneath(rootFd, relative);
            if (fd < 0)
                status = BeneathStatus(fd);
            else
                close(fd);
        }
        if (status != B_OK) {
            // Adding 6 skips "/boot/", so the message begins with, for example,
            // "home/config/settings".
            if (problem != NULL)
                *problem = std::string(standard + 6) +
                           (status == B_NOT_ALLOWED
                                ? " cannot be made there: a link on its way leads out of it"
                                : " cannot be made there");
            close(rootFd);
            return status;
        }
    }
    if (sRootFd >= 0)
        close(sRootFd);
    sRootFd = rootFd;
    sRoot = canonical;
    return B_OK;
}

// A variable counts only when it holds an absolute path; an unset, empty or relative one passes
// the choice on to the next. With only HOME set to "/home/user" the result is
// "/home/user/.local/share/lumitick/boot", and without a usable HOME the same tail goes below
// "/tmp".
std::string DefaultRoot()
{
    const char* boot = getenv("LUMITICK_BOOT");
    if (boot != NULL && boot[0] == '/')
        return boot;
    const char* data = getenv("XDG_DATA_HOME");
    if (data != NULL && data[0] == '/')
        return std::string(data) + "/lumitick/boot";
    const char* home = getenv("HOME");
    return std::string(home != NULL && home[0] == '/' ? home : "/tmp") +
           "/.local/share/lumitick/boot";
}

// Takes the default root at the first call if none was set. When that fails, sRoot is filled all
// the same and sRootFd stays -1, so the default is not tried again and only SetBootVolumeRoot()
// can bring a usable root. The string is returned as a copy, made while the lock is held.
std::string Root()
{
    std::lock_guard<std::mutex> lock(sRootLock);
    if (sRoot.empty() && TakeRoot(DefaultRoot(), NULL) != B_OK)
        sRoot = DefaultRoot(); // unusable; every access will fail on the host
    return sRoot;
}

} // namespace

namespace platform {

// The lock is held until the folders are made, so a thread asking for the root meanwhile waits and
// gets the finished one instead of starting the default.
status_t SetBootVolumeRoot(const char* hostFolder, std::string* problem)
{
    if (hostFolder == NULL || hostFolder[0] != '/')
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(sRootLock);
    return TakeRoot(hostFolder, problem);
}

std::string BootVolumeRoot()
{
    return Root();
}

// The descriptor is lent: it belongs to this file's state, and callers must not close it.
int BootVolumeFd()
{
    // Called for its effect, to have a root taken. It has to come before the lock below, because
    // it takes the same mutex itself.
    Root();
    std::lock_guard<std::mutex> lock(sRootLock);
    return sRootFd;
}

// Works on the text alone, with the kept components as a stack that ".." pops. "/boot/../../etc"
// becomes "/boot/etc", as both ".." stop at "boot", while "/home/../../etc" becomes "/etc".
std::string NormalizeAbsolutePath(const std::string& path)
{
    std::vector<std::string> kept;
    bool underBoot = false;
    for (const std::string& component : SplitComponents(path)) {
        if (component == ".")
            continue;
        if (component == "..") {
            if (kept.empty() || (underBoot && kept.size() == 1))
                continue;
            kept.pop_back();
            continue;
        }
        // Decided anew whenever the stack is empty, since ".." can remove the first component: in
        // "/tmp/../boot/.." the floor applies only once "boot" is at the bottom, and the result is
        // "/boot".
        if (kept.empty())
            underBoot = component == "boot";
        kept.push_back(component);
    }
    std::string normalized;
    for (const std::string& component : kept)
        normalized += "/" + component;
    return normalized.empty() ? "/" : normalized;
}

// The output is written only on success. Links are not looked at here; a path that passes may
// still lead out of the volume, which ResolveBelow() finds out.
status_t NormalizeBootPath(const char* path, std::string* normalized)
{
    if (path == NULL || normalized == NULL || path[0] != '/')
        return B_BAD_VALUE;
    std::string result = NormalizeAbsolutePath(path);
    // The slash in "/boot/" matters: without it "/bootstrap" would pass as a path on the volume.
    if (result != "/boot" && result.compare(0, 6, "/boot/") != 0)
        return B_ENTRY_NOT_FOUND;
    *normalized = result;
    return B_OK;
}

} // namespace platform

namespace {

// Walks the path one component at a time, moving each from `pending` to `resolved` and replacing a
// link by the components of its target. `normalized` must start with "/boot", as
// NormalizeBootPath() leaves it. `relativePath` is written only on success and is empty for the
// root.
status_t ResolveBelow(const std::string& root, const std::string& normalized, bool followLastLink,
                      std::string* relativePath)
{
    using platform::NormalizeAbsolutePath;
    using platform::StatusFromErrno;

    std::deque<std::string> pending;
    // Cutting 5 characters removes "/boot": "/boot/home" leaves "/home", and "/boot" alone leaves
    // nothing, so the loop does not run.
    for (const std::string& component : SplitComponents(normalized.substr(5)))
        pending.push_back(component);
    std::vector<std::string> resolved; // components below the root, free of links
    auto hostOf = [&](const std::vector<std::string>& components) {
        std::string path = root;
        for (const std::string& component : components)
            path += "/" + component;
        return path;
    };

    int links = 0;
    bool missing = false; // once a component does not exist, nothing after it can be a link
    while (!pending.empty()) {
        std::string component = pending.front();
        pending.pop_front();
        if (component == ".")
            continue;
        if (component == "..") {
            // Only link targets bring ".." here; one that climbs above the root escapes.
            if (resolved.empty())
                return B_NOT_ALLOWED;
            resolved.pop_back();
            continue;
        }
        resolved.push_back(component);
        // The last component is not even looked at when its link is to be kept. A link earlier in
        // the path is followed either way, since something is still pending after it.
        if (missing || (!followLastLink && pending.empty()))
            continue;

        std::string candidate = hostOf(resolved);
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0) {
            // Both mean that nothing is there by that name, which is allowed because the entry may
            // be about to be made. Other errors, such as a folder that may not be searched, end
            // the walk.
            if (errno != ENOENT && errno != ENOTDIR)
                return StatusFromErrno(errno);
            missing = true;
            continue;
        }
        if (!S_ISLNK(info.st_mode))
            continue;
        if (++links > kMaxLinks)
            return B_LINK_LIMIT;

        char target[PATH_MAX];
        // readlink() does not terminate what it writes, so one byte is held back for the zero set
        // below.
        ssize_t length = readlink(candidate.c_str(), target, sizeof(target) - 1);
        if (length < 0)
            return StatusFromErrno(errno);
        target[length] = '\0';
        // The link itself makes room for its target. A relative target then starts from the folder
        // holding the link, as it does in the kernel.
        resolved.pop_back();

        std::string relative;
        // An absolute target may be a host path inside the root or a boot path. With the root at
        // "/data/boot", both "/data/boot/system" and "/boot/system" leave "/system"; anything else
        // is refused.
        if (target[0] == '/') {
            std::string absolute = NormalizeAbsolutePath(target);
            if (absolute == root || absolute.compare(0, root.size() + 1, root + "/") == 0)
                relative = absolute.substr(root.size());
            else if (absolute == "/boot" || absolute.compare(0, 6, "/boot/") == 0)
                relative = absolute.substr(5);
            else
                return B_NOT_ALLOWED;
            // An absolute target starts again at the root, so the components walked so far no
            // longer count.
            resolved.clear();
        } else {
            relative = target;
        }
        std::vector<std::string> targetComponents = SplitComponents(relative);
        // The target goes in front of what is still to come. For "home/link/x" with the link
        // leading to "../system", `resolved` holds "home" and `pending` becomes "..", "system",
        // "x", which ends as "system/x".
        pending.insert(pending.begin(), targetComponents.begin(), targetComponents.end());
    }
    // Joined without a leading slash: the calls relative to a descriptor would take a path that
    // starts with one from the host's "/".
    std::string relative;
    for (const std::string& component : resolved)
        relative += (relative.empty() ? "" : "/") + component;
    *relativePath = relative;
    return B_OK;
}

} // namespace

namespace platform {

// The lexical step comes first, so a ".." written in the boot path is removed before any link is
// read: it goes back over the name of a link, not to the parent of the link's target.
status_t ResolveBootPath(const char* bootPath, std::string* relative, bool followLastLink)
{
    if (relative == NULL)
        return B_BAD_VALUE;
    std::string normalized;
    status_t status = NormalizeBootPath(bootPath, &normalized);
    if (status != B_OK)
        return status;
    return ResolveBelow(Root(), normalized, followLastLink, relative);
}

// The result is only a name, true at the moment of the walk. What it leads to can change before it
// is used, so opening, making and replacing here go through the root's descriptor instead.
status_t HostPathFor(const char* bootPath, std::string* hostPath, bool followLastLink)
{
    if (hostPath == NULL)
        return B_BAD_VALUE;
    std::string relative;
    const status_t status = ResolveBootPath(bootPath, &relative, followLastLink);
    if (status != B_OK)
        return status;
    *hostPath = Root() + (relative.empty() ? "" : "/" + relative);
    return B_OK;
}

// The helpers below report a failure as a negative errno; it is turned into a status here, so that
// callers see only -1. An unusable root counts as ENOENT. The caller closes the descriptor.
int OpenBootEntry(const char* bootPath, int flags, mode_t mode, status_t* status,
                  bool followLastLink)
{
    std::string relative;
    status_t result = ResolveBootPath(bootPath, &relative, followLastLink);
    int fd = -1;
    if (result == B_OK) {
        const int rootFd = BootVolumeFd();
        // The way was resolved free of links: the kernel keeps it so, and the last one is
        // never followed.
        fd = rootFd < 0 ? -ENOENT : OpenBeneath(rootFd, relative, flags | O_NOFOLLOW, mode);
        if (fd < 0) {
            result = BeneathStatus(fd);
            fd = -1;
        }
    }
    if (status != NULL)
        *status = result;
    return fd;
}

// Splits the resolved path at its last slash: "home/config/settings" gives a descriptor of
// "home/config" and the name "settings", while "system" gives the root itself and "system". Both
// outputs are set only on success, and the caller then closes the descriptor.
status_t OpenBootParent(const char* bootPath, bool followLastLink, int* folderFd, std::string* leaf)
{
    std::string relative;
    const status_t status = ResolveBootPath(bootPath, &relative, followLastLink);
    if (status != B_OK)
        return status;
    // The root's own parent lies outside the volume, so there is no folder to hand out.
    if (relative.empty())
        return B_BAD_VALUE;
    const size_t slash = relative.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
    const int rootFd = BootVolumeFd();
    const int fd =
        rootFd < 0 ? -ENOENT : OpenBeneath(rootFd, parent, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return BeneathStatus(fd);
    *folderFd = fd;
    *leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return B_OK;
}

status_t MakeBootFolder(const char* bootPath, mode_t mode, int* folderFd)
{
    std::string relative;
    status_t status = ResolveBootPath(bootPath, &relative);
    if (status != B_OK)
        return status;
    const int rootFd = BootVolumeFd();
    const int fd = rootFd < 0 ? -ENOENT : MakeFoldersBeneath(rootFd, relative, mode);
    if (fd < 0)
        return BeneathStatus(fd);
    // The descriptor either passes to the caller, who closes it, or is closed here.
    if (folderFd != NULL)
        *folderFd = fd;
    else
        close(fd);
    return B_OK;
}

// The order carries the promise: write beside the old file, flush, close, then rename. The
// temporary sits in the same folder, since a rename replaces in one step only within a file
// system. Links are resolved first, so a link at the path stays and the file it leads to is
// replaced.
status_t ReplaceBootFile(const char* bootPath, const void* data, size_t size, mode_t mode)
{
    std::string relative;
    status_t status = ResolveBootPath(bootPath, &relative);
    if (status != B_OK)
        return status;
    if (relative.empty())
        return B_IS_A_DIRECTORY;
    const size_t slash = relative.rfind('/');
    const std::string leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
    const int rootFd = BootVolumeFd();
    const int folder = rootFd < 0 ? -ENOENT : MakeFoldersBeneath(rootFd, parent);
    if (folder < 0)
        return BeneathStatus(folder);
    // The temporary is created exclusively under a fresh random name: a leftover of any kind
    // (a folder, a link to elsewhere) under an earlier temporary's name is never touched.
    std::string temporary;
    const int fd = CreateTemporaryAt(folder, leaf, &temporary);
    if (fd < 0) {
        close(folder);
        return StatusFromErrno(-fd);
    }
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    // The temporary was created with mode 0600. fchmod() sets the wanted bits exactly, where a
    // mode given at creation would be cut by the umask.
    int failure = fchmod(fd, mode) == 0 ? 0 : errno;
    // write() may take only part of the data, so the loop goes on from what was written. With size
    // 0 it does not run and `data` is not touched.
    while (failure == 0 && written < size) {
        const ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error counts as EIO; otherwise the loop could turn
        // forever.
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            written += static_cast<size_t>(n);
    }
    // Flushed before the rename: after a crash the name could otherwise lead to a file whose bytes
    // never reached the disk.
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    // Some file systems report a failed write only at close, so this counts too, but an earlier
    // error is kept as the reason.
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0)
        failure = errno;
    if (failure != 0)
        unlinkat(folder, temporary.c_str(), 0);
    close(folder);
    return failure != 0 ? StatusFromErrno(failure) : B_OK;
}

// Tries a new name only when the last one was taken, up to 64 times; any other error returns at
// once. The caller owns the descriptor and should keep it open while writing, as the lock ends
// when it is closed.
int CreateTemporaryAt(int folder, const std::string& name, std::string* temporary)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 64; attempt++) {
        unsigned char random[6];
        if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random)))
            return -EIO;
        std::string candidate = name + kTemporaryInfix;
        // The table has 62 characters besides its closing zero, so a byte of 200 picks index 14,
        // "O". The first 8 come up slightly more often, which does not matter: O_EXCL is what
        // makes the name unique.
        for (unsigned char byte : random)
            candidate += kLetters[byte % (sizeof(kLetters) - 1)];
        const int fd = openat(folder, candidate.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Held while it is written: a session cleaning up at its start leaves it alone.
            flock(fd, LOCK_EX | LOCK_NB);
            *temporary = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

// Judged by the last infix, so a file whose own name contains ".new-" still has its temporaries
// recognised. A name that begins with its only infix has no file name before it and is refused.
bool IsTemporaryName(const std::string& name)
{
    const size_t at = name.rfind(kTemporaryInfix);
    if (at == std::string::npos || at == 0)
        return false;
    const std::string suffix = name.substr(at + strlen(kTemporaryInfix));
    if (suffix.size() == 6 &&
        std::all_of(suffix.begin(), suffix.end(), [](char c) { return isalnum(c) != 0; }))
        return true;
    // The older form: a thread's number and a count.
    const size_t dash = suffix.find('-');
    // Up to ten digits, enough for 4294967295. "settings.new-1234-7" passes; "settings.new-12-"
    // does not, as the count is empty, nor does "settings.new-1-2-3", as the rest after the first
    // dash must be digits only.
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               std::all_of(text.begin(), text.end(), [](char c) { return isdigit(c) != 0; });
    };
    return dash != std::string::npos && digits(suffix.substr(0, dash)) &&
           digits(suffix.substr(dash + 1));
}

// Failures are not reported: a folder that cannot be reached or listed gives 0, and a file that
// cannot be opened, locked or removed is passed over.
int RemoveStaleTemporaries(const char* bootFolder, time_t before)
{
    std::string relative;
    const int rootFd = BootVolumeFd();
    if (rootFd < 0 || ResolveBootPath(bootFolder, &relative) != B_OK)
        return 0;
    // Opened for reading, not with O_PATH, because its entries are to be listed.
    const int folder = OpenBeneath(rootFd, relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (folder < 0)
        return 0;
    // On success the listing owns the descriptor: `folder` stays usable for the calls in the loop
    // until closedir() closes it, and must not be closed separately. Only after a failure is it
    // still ours to close.
    DIR* listing = fdopendir(folder);
    if (listing == NULL) {
        close(folder);
        return 0;
    }
    int removed = 0;
    while (struct dirent* entry = readdir(listing)) {
        struct stat info;
        // Only regular files: a folder or a link of that name is not ours to remove. One that a
        // save still writes (it holds a lock on it) stays.
        if (!IsTemporaryName(entry->d_name) ||
            fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_mtime >= before)
            continue;
        // O_NONBLOCK keeps this from waiting if a FIFO took the name after the look above.
        const int fd = openat(folder, entry->d_name,
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // flock() locks belong to the opening, not to the process, so this fails even against a
        // save running in another thread here. LOCK_NB makes it skip such a file instead of
        // waiting for the save to end.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(folder, entry->d_name, 0) == 0)
            removed++;
        close(fd);
    }
    closedir(listing);
    return removed;
}

namespace {

// Asked only once a regular file is ruled out. The texts are literals, so BootFileContent can keep
// the pointer without owning it.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISFIFO(mode))
        return "FIFO";
    if (S_ISSOCK(mode))
        return "socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "device";
    if (S_ISLNK(mode))
        return "link";
    return "special file";
}

} // namespace

status_t ReadBootFile(const char* bootPath, size_t limit, BootFileContent* content)
{
    if (content == NULL)
        return B_BAD_VALUE;
    *content = BootFileContent();
    // Looked at through a descriptor that opens nothing (O_PATH) before it is opened: opening a
    // FIFO waits for a writer, and a device may do anything. The second look, on what was
    // opened (without blocking, in case it was swapped for a FIFO meanwhile), catches a swap.
    status_t status;
    const int look = OpenBootEntry(bootPath, O_PATH, 0, &status);
    if (look < 0)
        return status;
    struct stat info;
    const bool seen = fstat(look, &info) == 0;
    // Saved before close(), which may change errno.
    const int lookError = errno;
    close(look);
    if (!seen)
        return StatusFromErrno(lookError);
    if (!S_ISREG(info.st_mode)) {
        content->kind = KindOf(info.st_mode);
        return S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // The path is resolved anew, so this can be another file than the one looked at; hence the
    // second fstat() on the descriptor that is read.
    const int fd = OpenBootEntry(bootPath, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &status);
    if (fd < 0)
        return status;
    if (fstat(fd, &info) != 0) {
        status = StatusFromErrno(errno);
        close(fd);
        return status;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        content->kind = KindOf(info.st_mode);
        return S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // For a file of 10000 bytes and a limit of 4096, size is 10000 and bytes gets 4096, which is
    // how a caller sees that it was cut. The smaller value is taken in 64 bits before it is
    // narrowed to size_t.
    content->size = static_cast<uint64>(info.st_size);
    content->bytes.resize(static_cast<size_t>(std::min<uint64>(content->size, limit)));
    size_t done = 0;
    while (done < content->bytes.size()) {
        const ssize_t got = read(fd, content->bytes.data() + done, content->bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = StatusFromErrno(errno);
            close(fd);
            // No partial content is handed out with an error; `size` keeps the value found.
            content->bytes.clear();
            return status;
        }
        if (got == 0)
            break; // it shrank meanwhile
        done += static_cast<size_t>(got);
    }
    // Drops the zero bytes that resize() put in place of what a shrunken file no longer had.
    content->bytes.resize(done);
    close(fd);
    return B_OK;
}

} // namespace platform
