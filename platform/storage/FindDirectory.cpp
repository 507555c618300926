/*
 * Translates folder constants into fixed boot paths and stores the chosen one in a BPath, creating
 * the folder first on request.
 */
#include <FindDirectory.h>

#include <Directory.h>
#include <Path.h>

namespace {

const char* BootPathOf(directory_which which)
{
    switch (which) {
    case B_SYSTEM_DIRECTORY:
        return "/boot/system";
    case B_SYSTEM_ADDONS_DIRECTORY:
        return "/boot/system/add-ons";
    case B_SYSTEM_SETTINGS_DIRECTORY:
        return "/boot/system/settings";
    case B_USER_DIRECTORY:
        return "/boot/home";
    case B_USER_CONFIG_DIRECTORY:
        return "/boot/home/config";
    case B_USER_ADDONS_DIRECTORY:
        return "/boot/home/config/add-ons";
    case B_USER_SETTINGS_DIRECTORY:
        return "/boot/home/config/settings";
    case B_USER_NONPACKAGED_DIRECTORY:
        return "/boot/home/config/non-packaged";
    case B_USER_NONPACKAGED_ADDONS_DIRECTORY:
        return "/boot/home/config/non-packaged/add-ons";
    }
    // Values outside the enumerators end here, and find_directory() turns the NULL into
    // B_BAD_VALUE.
    return NULL;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume*)
{
    const char* bootPath = BootPathOf(which);
    if (path == NULL || bootPath == NULL)
        return B_BAD_VALUE;
    // Creation comes before path is set, so when it fails the caller's BPath keeps its old value.
    // The bad arguments are already gone, so they create nothing.
    if (createIt) {
        status_t status = create_directory(bootPath, 0755);
        if (status != B_OK)
            return status;
    }
    return path->SetTo(bootPath);
}
