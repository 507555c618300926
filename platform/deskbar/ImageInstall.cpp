/*
 * Copies an application's image into the boot volume and registers it there. The resources are
 * read first, so a file without them changes nothing, and the record comes last, so that it names
 * a file already in place.
 */
#include "deskbar/ImageInstall.h"

#include <filesystem>
#include <fstream>

#include "app/InstalledApps.h"
#include "deskbar/AppResources.h"
#include "storage/BootVolume.h"

namespace platform {

namespace {

constexpr char kAddOnsFolder[] = "/boot/system/add-ons";

} // namespace

status_t InstallImage(const char* hostPath, const std::string& command, std::string* bootPath)
{
    if (hostPath == NULL)
        return B_BAD_VALUE;
    AppResources resources;
    status_t status = ReadAppResources(hostPath, &resources);
    if (status != B_OK)
        return status;
    // The host's folders are dropped: /a/x.so and /b/x.so share one target, where the later
    // replaces the earlier.
    const std::string target =
        std::string(kAddOnsFolder) + "/" + std::filesystem::path(hostPath).filename().string();
    // Written beside and renamed, never over the old file: a running desktop may have the old
    // image mapped.
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so this is the file's size, or -1 when it could not be
    // opened.
    const std::streamoff size = in.tellg();
    if (size < 0)
        return B_IO_ERROR;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.seekg(0).read(bytes.data(), size))
        return B_IO_ERROR;
    if ((status = ReplaceBootFile(target.c_str(), bytes.data(), bytes.size(), 0755)) != B_OK)
        return status;
    InstalledApp app{resources.signature, target, command};
    if ((status = RecordInstalledApp(app)) != B_OK)
        return status;
    if (bootPath != NULL)
        *bootPath = target;
    return B_OK;
}

} // namespace platform
