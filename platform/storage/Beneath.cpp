/*
 * Opens and makes entries below a folder descriptor, handing back a new descriptor or a negative
 * errno. OpenBeneath asks openat2 first; after one ENOSYS, that call and later ones go to the walk
 * by components. MakeFoldersBeneath descends one name at a time, making each folder and then
 * opening it through OpenBeneath. The caller's own descriptor stays open throughout, while those
 * opened on the way are closed.
 */
#include "storage/Beneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace platform {

namespace {

// Set once a call found that the kernel has no openat2.
std::atomic<bool> sNoOpenat2{false};

// Splits at slashes and drops empty and "." parts: "a//./b/" gives "a" and "b", and "" gives
// nothing. ".." is kept so that callers can refuse it.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        if (!component.empty() && component != ".")
            components.push_back(component);
        start = end + 1;
    }
    return components;
}

int Errno(int result)
{
    return result >= 0 ? result : -errno;
}

// A folder opened without following a link fails with ENOTDIR on a link too: ELOOP says which.
int FolderError(int at, const std::string& name, int error)
{
    struct stat info;
    if (error == ENOTDIR && fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
        return -ELOOP;
    return -error;
}

} // namespace

int OpenBeneath(int folder, const std::string& relative, int flags, mode_t mode)
{
    if (!sNoOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* path = relative.empty() ? "." : relative.c_str();
        // Under RESOLVE_BENEATH the kernel answers EAGAIN when a rename elsewhere keeps it from
        // proving that a ".." stayed inside, so the call is repeated, as after a signal.
        int fd;
        do
            fd = static_cast<int>(syscall(SYS_openat2, folder, path, &how, sizeof(how)));
        while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        if (fd >= 0 || errno != ENOSYS)
            return Errno(fd);
        sNoOpenat2 = true;
    }
    return OpenBeneathByWalking(folder, relative, flags, mode);
}

int OpenBeneathByWalking(int folder, const std::string& relative, int flags, mode_t mode)
{
    const std::vector<std::string> components = Components(relative);
    if (components.empty())
        return Errno(openat(folder, ".", flags | O_CLOEXEC, mode));
    // Refused even where it would stay inside, as in "a/../b": a folder moved during the walk
    // could have a parent outside.
    for (const std::string& component : components)
        if (component == "..")
            return -EXDEV;
    int at = folder;
    // Stops before the last name, which takes the caller's flags: for "a/b/c", only a and b are
    // opened here.
    for (size_t i = 0; i + 1 < components.size(); i++) {
        const int next =
            openat(at, components[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Worked out before the close, which may change errno and would take away the folder
        // FolderError looks in.
        const int error = next < 0 ? FolderError(at, components[i], errno) : 0;
        if (at != folder)
            close(at);
        if (next < 0)
            return error;
        at = next;
    }
    const int fd = openat(at, components.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    if (at != folder)
        close(at);
    return fd >= 0 ? fd : -error;
}

int MakeFoldersBeneath(int folder, const std::string& relative, mode_t mode)
{
    // A descriptor of its own, so that each step can close `at` without touching the caller's.
    int at = OpenBeneath(folder, "", O_PATH | O_DIRECTORY);
    if (at < 0)
        return at;
    for (const std::string& component : Components(relative)) {
        if (component == "..") {
            close(at);
            return -EXDEV;
        }
        // EEXIST may mean a folder, a file or a link; the open below tells them apart. Folders
        // already made stay when a later step fails.
        if (mkdirat(at, component.c_str(), mode) != 0 && errno != EEXIST) {
            const int error = errno;
            close(at);
            return -error;
        }
        const int next = OpenBeneath(at, component, O_PATH | O_DIRECTORY | O_NOFOLLOW);
        const int error = next < 0 ? FolderError(at, component, -next) : 0;
        close(at);
        if (next < 0)
            return error;
        at = next;
    }
    // Reopened for reading: a descriptor of O_PATH takes no fchmod.
    const int fd = OpenBeneath(at, "", O_RDONLY | O_DIRECTORY);
    close(at);
    return fd;
}

} // namespace platform
