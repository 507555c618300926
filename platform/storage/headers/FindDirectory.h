// The standard folders, as boot paths ("/boot/home/config/settings" ...).
#pragma once

#include <SupportDefs.h>

class BPath;
class BVolume;

typedef enum {
    B_SYSTEM_DIRECTORY = 1000,
    B_SYSTEM_ADDONS_DIRECTORY = 1002,
    B_SYSTEM_SETTINGS_DIRECTORY = 1008,

    B_USER_DIRECTORY = 3000,
    B_USER_CONFIG_DIRECTORY = 3001,
    B_USER_ADDONS_DIRECTORY = 3002,
    B_USER_SETTINGS_DIRECTORY = 3006,
    B_USER_NONPACKAGED_DIRECTORY = 3023,
    B_USER_NONPACKAGED_ADDONS_DIRECTORY = 3024,
} directory_which;

// Sets path to the folder. With createIt the folder (and any above it) is created when missing.
// volume is accepted for compatibility; there is only the boot volume. B_BAD_VALUE for a NULL
// path or an unknown folder.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        BVolume* volume = NULL);
