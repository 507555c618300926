// Reading an image's resources (the record of <AppResources.h>) from its file.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace platform {

struct AppResources {
    std::string signature;
    std::string fileType;
    uint32 flags = 0;
    uint32 version[5] = {};
    std::string shortInfo;
    std::string longInfo;
    uint32 systemVersion[5] = {};
    std::vector<std::string> supportedTypes;
    uint8 palette[256][3] = {};
    std::vector<uint8> largeIcon; // 32 x 32 indices
    std::vector<uint8> miniIcon;  // 16 x 16 indices
};

// B_OK; B_ENTRY_NOT_FOUND for no file, B_NOT_AN_EXECUTABLE for a file that is not a 64-bit ELF
// image, B_NAME_NOT_FOUND when it carries no resources, B_BAD_DATA for a damaged record.
status_t ReadAppResources(const char* hostPath, AppResources* resources);

} // namespace platform
