// Folders on the boot volume.
#pragma once

#include <sys/types.h>

#include <SupportDefs.h>

// Creates the folder at path and every missing folder above it (mode, less the umask). B_OK also
// when it exists already; B_FILE_EXISTS when something that is not a folder is in the way.
status_t create_directory(const char* path, mode_t mode);
