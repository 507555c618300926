#include <Directory.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "storage/BootVolume.h"

status_t create_directory(const char* path, mode_t mode)
{
    std::string host;
    status_t status = platform::HostPathFor(path, &host);
    if (status != B_OK)
        return status;
    // Create from the volume's root down; HostPathFor has resolved every existing link, so the
    // folders made here all lie inside the root.
    const std::string root = platform::BootVolumeRoot();
    size_t position = root.size();
    while (position < host.size()) {
        size_t next = host.find('/', position + 1);
        if (next == std::string::npos)
            next = host.size();
        std::string partial = host.substr(0, next);
        if (mkdir(partial.c_str(), mode) != 0) {
            if (errno != EEXIST)
                return platform::StatusFromErrno(errno);
            struct stat info;
            if (stat(partial.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return next == host.size() ? B_FILE_EXISTS : B_NOT_A_DIRECTORY;
        }
        position = next;
    }
    return B_OK;
}
