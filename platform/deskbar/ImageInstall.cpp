#include "deskbar/ImageInstall.h"

#include <cstdio>
#include <filesystem>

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
    const std::string target =
        std::string(kAddOnsFolder) + "/" + std::filesystem::path(hostPath).filename().string();
    std::string hostTarget;
    if ((status = HostPathFor(target.c_str(), &hostTarget)) != B_OK)
        return status;
    // Copied beside and renamed: a running desktop may have the old image mapped.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(hostTarget).parent_path(), error);
    const std::string temporary = hostTarget + ".new";
    std::filesystem::copy_file(hostPath, temporary,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error || rename(temporary.c_str(), hostTarget.c_str()) != 0)
        return B_IO_ERROR;
    InstalledApp app{resources.signature, target, command};
    if ((status = RecordInstalledApp(app)) != B_OK)
        return status;
    if (bootPath != NULL)
        *bootPath = target;
    return B_OK;
}

} // namespace platform
