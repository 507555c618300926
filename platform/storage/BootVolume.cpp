// The boot volume: lexical normalisation of boot paths and their mapping into the host root,
// resolving links by hand so that none leads out of the root.
#include "storage/BootVolume.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Guards sRoot. TakeRoot() does not lock it itself, so its callers must hold it.
std::mutex sRootLock;
std::string sRoot; // canonical host folder of "/boot"; empty until first needed

// Counted over the whole walk of one path, so links that point at each other end with B_LINK_LIMIT
// at the seventeenth instead of looping.
constexpr int kMaxLinks = 16;

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The loop ends because the last piece
// sets start to path.size() + 1.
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

// Each step is built from "/" on, so the path must be absolute.
status_t MakeHostFolders(const std::string& path)
{
    std::string partial;
    for (const std::string& component : SplitComponents(path)) {
        partial += "/" + component;
        // EEXIST is also what a plain file in the way gives; the stat() after the loop tells the
        // two apart for the last component.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return platform::StatusFromErrno(errno);
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return platform::StatusFromErrno(errno);
    return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

// Call with sRootLock held. sRoot is set as the last step, so a failure keeps the root that was in
// use.
status_t TakeRoot(const std::string& folder)
{
    status_t status = MakeHostFolders(folder);
    if (status != B_OK)
        return status;
    char canonical[PATH_MAX];
    // HostPathFor() compares link targets with the root as text, which works only if the root
    // itself is free of links and "..".
    if (realpath(folder.c_str(), canonical) == NULL)
        return platform::StatusFromErrno(errno);
    // Parents stand before their children, since mkdir() makes one level at a time.
    static const char* const kStandardFolders[] = {
        "home", "home/config", "home/config/settings", "home/config/add-ons", "system",
    };
    for (const char* standard : kStandardFolders) {
        std::string path = std::string(canonical) + "/" + standard;
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return platform::StatusFromErrno(errno);
    }
    sRoot = canonical;
    return B_OK;
}

// Values that are not absolute paths are passed over. With just HOME=/home/me set, the result is
// /home/me/.local/share/lumitick/boot.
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

std::string Root()
{
    std::lock_guard<std::mutex> lock(sRootLock);
    // sRoot is filled in either way, so the default is tried once and then stays until
    // SetBootVolumeRoot() succeeds with another.
    if (sRoot.empty() && TakeRoot(DefaultRoot()) != B_OK)
        sRoot = DefaultRoot(); // unusable; every access will fail on the host
    return sRoot;
}

} // namespace

namespace platform {

status_t SetBootVolumeRoot(const char* hostFolder)
{
    if (hostFolder == NULL || hostFolder[0] != '/')
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> lock(sRootLock);
    return TakeRoot(hostFolder);
}

std::string BootVolumeRoot()
{
    return Root();
}

// Works on the text alone and looks at no file. "/boot/home/../../x" becomes "/boot/x", because
// the second ".." may not remove "boot", while "/usr/../../tmp" becomes "/tmp".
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
        // Decided anew whenever a first component is put in: in "/usr/../boot/.." the list runs
        // empty once, and the "boot" that follows is then kept.
        if (kept.empty())
            underBoot = component == "boot";
        kept.push_back(component);
    }
    std::string normalized;
    for (const std::string& component : kept)
        normalized += "/" + component;
    return normalized.empty() ? "/" : normalized;
}

status_t NormalizeBootPath(const char* path, std::string* normalized)
{
    if (path == NULL || normalized == NULL || path[0] != '/')
        return B_BAD_VALUE;
    std::string result = NormalizeAbsolutePath(path);
    // The slash in the comparison keeps a neighbour such as "/bootleg" off the volume.
    if (result != "/boot" && result.compare(0, 6, "/boot/") != 0)
        return B_ENTRY_NOT_FOUND;
    *normalized = result;
    return B_OK;
}

// Walks the path one component at a time: `pending` holds what is still to be looked at,
// `resolved` what is settled below the root. A link's target goes back into `pending`, so links
// within targets are resolved by the same loop. hostPath is written at the end only and stays as
// it was on an error.
status_t HostPathFor(const char* bootPath, std::string* hostPath, bool followLastLink)
{
    if (hostPath == NULL)
        return B_BAD_VALUE;
    std::string normalized;
    status_t status = NormalizeBootPath(bootPath, &normalized);
    if (status != B_OK)
        return status;
    // Taken once, so that a root changed meanwhile cannot mix two roots in one result.
    const std::string root = Root();

    std::deque<std::string> pending;
    // Drops the five characters of "/boot". For "/boot" itself nothing is left and the result is
    // the root.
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
        // `pending` also holds what links brought in, so it is empty just at the last place of the
        // whole path. Links before that are followed even when followLastLink is false.
        if (missing || (!followLastLink && pending.empty()))
            continue;

        std::string candidate = hostOf(resolved);
        struct stat info;
        if (lstat(candidate.c_str(), &info) != 0) {
            // ENOTDIR means that a file stands where a folder is needed. It is treated like a
            // missing component, and the caller's own access to the host path then reports it.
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
        // readlink() adds no terminating zero, so one byte is kept free for it.
        ssize_t length = readlink(candidate.c_str(), target, sizeof(target) - 1);
        if (length < 0)
            return StatusFromErrno(errno);
        target[length] = '\0';
        // A relative target starts from the folder that holds the link, so the link's own name
        // goes. For "/boot/home/docs/a" with docs linked to "../system/doc", `resolved` is "home"
        // and `pending` becomes "..", "system", "doc", "a".
        resolved.pop_back();

        std::string relative;
        if (target[0] == '/') {
            std::string absolute = NormalizeAbsolutePath(target);
            // An absolute target may be a host path inside the root or a boot path. With the root
            // /data/boot, both "/data/boot/home/x" and "/boot/home/x" continue as "home/x" from
            // the root, whereas "/data/boot2" is refused.
            if (absolute == root || absolute.compare(0, root.size() + 1, root + "/") == 0)
                relative = absolute.substr(root.size());
            else if (absolute == "/boot" || absolute.compare(0, 6, "/boot/") == 0)
                relative = absolute.substr(5);
            else
                return B_NOT_ALLOWED;
            resolved.clear();
        } else {
            relative = target;
        }
        std::vector<std::string> targetComponents = SplitComponents(relative);
        // In front of what is left, since the rest of the path lies below the link's target.
        pending.insert(pending.begin(), targetComponents.begin(), targetComponents.end());
    }
    *hostPath = hostOf(resolved);
    return B_OK;
}

status_t ReplaceBootFile(const char* bootPath, const void* data, size_t size, mode_t mode)
{
    std::string host;
    // Follows a link in the last place, so the file it points to is replaced and the link stays.
    status_t status = HostPathFor(bootPath, &host);
    if (status != B_OK)
        return status;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), error);
    if (error)
        return StatusFromErrno(error.value());
    // mkostemp creates its file exclusively under a name of its own: a leftover of any kind
    // (a folder, a link to elsewhere) under an earlier temporary's name is never touched.
    std::string temporary = host + ".new-XXXXXX";
    // Fills in the six X's within the string, which then names the file for rename() and unlink().
    // It lies beside the target because rename() cannot cross file systems.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return StatusFromErrno(errno);
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    // mkostemp() creates the file for its owner alone; fchmod() sets exactly `mode`, without the
    // umask.
    int failure = fchmod(fd, mode) == 0 ? 0 : errno;
    // write() may take fewer bytes than offered, so it goes on from where it stopped. With size 0
    // the loop is skipped and the file becomes empty.
    while (failure == 0 && written < size) {
        const ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as an I/O error, as the loop might otherwise never end.
        if (n <= 0)
            failure = n < 0 ? errno : EIO;
        else
            written += static_cast<size_t>(n);
    }
    // Before the rename, or a crash could leave the new name on a file whose data never reached
    // the disk.
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    // Closed after a failure too, but the first error is the one reported.
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(temporary.c_str(), host.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        unlink(temporary.c_str());
        return StatusFromErrno(failure);
    }
    return B_OK;
}

namespace {

// Returns string literals, so BootFileContent::kind needs no freeing.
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
    std::string host;
    status_t status = HostPathFor(bootPath, &host);
    if (status != B_OK)
        return status;
    // Looked at before it is opened: opening a FIFO waits for a writer, and a device may do
    // anything. The second look, on what was opened, catches a swap in between.
    struct stat info;
    // HostPathFor() has already followed the links, so lstat() still meeting one means that it
    // appeared since; it is refused as a "link".
    if (lstat(host.c_str(), &info) != 0)
        return StatusFromErrno(errno);
    if (!S_ISREG(info.st_mode)) {
        content->kind = KindOf(info.st_mode);
        return S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // These flags cover a swap after the look above: O_NOFOLLOW refuses a link, O_NONBLOCK keeps a
    // FIFO from waiting, and O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return StatusFromErrno(errno);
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
    content->size = static_cast<uint64>(info.st_size);
    // A file of 5000 bytes read with a limit of 4096 gives size 5000 and 4096 bytes, which is how
    // the caller sees the cut.
    content->bytes.resize(static_cast<size_t>(std::min<uint64>(content->size, limit)));
    size_t done = 0;
    while (done < content->bytes.size()) {
        const ssize_t got = read(fd, content->bytes.data() + done, content->bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = StatusFromErrno(errno);
            close(fd);
            content->bytes.clear();
            return status;
        }
        if (got == 0)
            break; // it shrank meanwhile
        done += static_cast<size_t>(got);
    }
    // If the file shrank, the unread tail of zeros is cut off here; `size` keeps the earlier
    // figure.
    content->bytes.resize(done);
    close(fd);
    return B_OK;
}

} // namespace platform
