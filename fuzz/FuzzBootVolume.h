// A temporary boot volume for one fuzz run, removed when the process exits, and a way to put a
// settings file's bytes into it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "storage/BootVolume.h"

namespace fuzz {

inline std::string& BootVolumeRoot()
{
    static std::string root;
    return root;
}

// Makes the boot volume and returns the host path of `settingsFile` in its settings folder.
inline std::string MakeBootVolume(const char* settingsFile)
{
    char pattern[] = "/tmp/lumitick-fuzz-boot-XXXXXX";
    if (mkdtemp(pattern) == nullptr || platform::SetBootVolumeRoot(pattern) != B_OK) {
        fprintf(stderr, "fuzz: no boot volume\n");
        abort();
    }
    BootVolumeRoot() = pattern;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(BootVolumeRoot(), ignored);
    });
    const std::filesystem::path settings = std::filesystem::path(pattern) / "home/config/settings";
    std::filesystem::create_directories(settings);
    return (settings / settingsFile).string();
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && fwrite(data, 1, size, file) != size) || fclose(file) != 0)
        abort();
}

} // namespace fuzz
