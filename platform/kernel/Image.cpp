// Add-on images: dlopen handles behind positive image ids.
#include <image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/AddOnGuard.h"
#include "kernel/AddOnImages.h"
#include "kernel/ElfCheck.h"
#include "storage/BootVolume.h"

namespace {

// The lock guards both the map and the counter. Ids start at 1 and are not handed out again after
// an unload, so a stale id is simply not found. Loading one file twice gives two ids, each owning
// one dlopen reference.
struct ImageTable {
    std::mutex lock;
    std::map<image_id, void*> images;
    image_id next = 1;
};

// Never destroyed, like the images, which stay loaded until the process ends.
ImageTable& Images()
{
    static ImageTable* table = new ImageTable;
    return *table;
}

// dlopen's reasons come only as text; sort the common ones into status codes.
status_t StatusFromLoadError(const char* message)
{
    if (message == NULL)
        return B_ERROR;
    if (strstr(message, "undefined symbol") != NULL)
        return B_MISSING_SYMBOL;
    if (strstr(message, "cannot open shared object file") != NULL)
        return B_MISSING_LIBRARY;
    return B_NOT_AN_EXECUTABLE;
}

} // namespace

image_id load_add_on(const char* path)
{
    if (path == NULL || path[0] == '\0')
        return B_BAD_VALUE;
    std::string hostPath;
    // The slash in the six compared characters matters: "/boot/x" is on the volume, while
    // "/bootstrap/x" is taken as a host path.
    const bool onVolume = strcmp(path, "/boot") == 0 || strncmp(path, "/boot/", 6) == 0;
    int fd;
    status_t status = B_OK;
    if (onVolume) {
        status = platform::HostPathFor(path, &hostPath);
        if (status != B_OK)
            return status;
        // O_NONBLOCK keeps the open from waiting for a writer if the path names a FIFO; the
        // regular file test below then turns it away.
        fd = platform::OpenBootEntry(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &status);
    } else {
        hostPath = path;
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            status = platform::StatusFromErrno(errno);
    }
    if (fd < 0)
        return status;
    // The loader trusts the file's headers: a file cut short would have it read past the end.
    struct stat info;
    std::string head(platform::kElfHeadBytes, '\0');
    // Stays -1 when the file is not a regular one, so that case and a failed read share one
    // refusal. A file shorter than the buffer gives a smaller count, which is what the check
    // receives as its size.
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = pread(fd, head.data(), head.size(), 0);
    close(fd);
    if (got < 0)
        return B_NOT_AN_EXECUTABLE;
    std::string problem;
    if (!platform::CheckElfImage(head.data(), static_cast<size_t>(got),
                                 static_cast<uint64>(info.st_size), &problem)) {
        fprintf(stderr, "%s: %s is not loaded: %s\n", program_invocation_short_name,
                hostPath.c_str(), problem.c_str());
        return B_NOT_AN_EXECUTABLE;
    }

    // Held until the id is stored, so the marks of two loads cannot interleave. The add-on's
    // initialisers run inside dlopen under this lock, which is not recursive: they must not call
    // the functions here that take it.
    std::lock_guard<std::mutex> lock(Images().lock);
    if (platform::AddOnCrashedBefore(hostPath, info))
        return B_NOT_AN_EXECUTABLE;
    // Should the loader take the process down, the next start knows which file did it.
    platform::MarkAddOnLoading(hostPath, info);
    // Clears any older error text. RTLD_NOW then binds every function at once, so an undefined one
    // fails the load here and not at its first call.
    dlerror();
    void* handle = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* loadError = handle == NULL ? dlerror() : NULL;
    platform::MarkAddOnLoaded();
    if (handle == NULL)
        return StatusFromLoadError(loadError);
    image_id id = Images().next++;
    Images().images[id] = handle;
    return id;
}

status_t unload_add_on(image_id image)
{
    void* handle;
    {
        std::lock_guard<std::mutex> lock(Images().lock);
        auto found = Images().images.find(image);
        if (found == Images().images.end())
            return B_BAD_IMAGE_ID;
        handle = found->second;
        Images().images.erase(found);
    }
    // Outside the lock, so the add-on's destructors may call back into this table. The id is
    // already gone, and a second unload of it gets B_BAD_IMAGE_ID.
    return dlclose(handle) == 0 ? B_OK : B_ERROR;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location)
{
    if (name == NULL || location == NULL)
        return B_BAD_VALUE;
    // Kept through the lookup: an unload must take it to remove the id before closing the handle.
    std::lock_guard<std::mutex> lock(Images().lock);
    auto found = Images().images.find(image);
    if (found == Images().images.end())
        return B_BAD_IMAGE_ID;
    void* address = dlsym(found->second, name);
    if (address == NULL)
        return B_MISSING_SYMBOL;
    if (symbolType != B_SYMBOL_TYPE_ANY) {
        Dl_info info;
        void* entry = NULL;
        if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) != 0 && entry != NULL) {
            const ElfW(Sym)* symbol = static_cast<const ElfW(Sym)*>(entry);
            int type = ELF64_ST_TYPE(symbol->st_info);
            bool text = type == STT_FUNC || type == STT_GNU_IFUNC;
            // Every requested type but B_SYMBOL_TYPE_TEXT counts as data. A variable asked for as
            // text gives true != false and is refused; where dladdr1 finds no symbol entry, the
            // address is returned unchecked.
            if ((symbolType == B_SYMBOL_TYPE_TEXT) != text)
                return B_MISSING_SYMBOL;
        }
    }
    *location = address;
    return B_OK;
}

std::vector<image_id> platform::LoadedAddOns()
{
    // The result is a copy in ascending id order; an id in it may be unloaded before the caller
    // uses it.
    std::lock_guard<std::mutex> lock(Images().lock);
    std::vector<image_id> images;
    for (const auto& entry : Images().images)
        images.push_back(entry.first);
    return images;
}
