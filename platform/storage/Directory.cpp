#include <Directory.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "storage/BootVolume.h"

status_t create_directory(const char* path, mode_t mode)
{
    // Made from the volume's root down by the kernel, never through a link out of it.
    const status_t status = platform::MakeBootFolder(path, mode);
    if (status != B_NOT_A_DIRECTORY)
        return status;
    // Something else in the last place is there already; in an earlier one, it is in the way.
    std::string host;
    struct stat info;
    const bool last = platform::HostPathFor(path, &host) == B_OK &&
                      lstat(host.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    return last ? B_FILE_EXISTS : B_NOT_A_DIRECTORY;
}
