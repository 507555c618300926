// An application's resources as its image carries them: one fixed-size record in the image's ELF
// section B_APP_RESOURCES_SECTION, read by the desktop without loading the image. The build makes
// the record from the application's resource definition (ResourceDefinition.h, rdef-section).
//
// Strings are NUL-terminated UTF-8 in their fields. Numbers are in the host's byte order. Icons are
// 8-bit indexed, rows top to bottom, through the record's own palette of 256 RGB triples; the
// index B_TRANSPARENT_ICON_INDEX is transparent.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

#define B_APP_RESOURCES_SECTION ".app_resources"

enum { B_TRANSPARENT_ICON_INDEX = 255 };

struct app_resources_record {
    char magic[8]; // "APPRES01"
    char signature[256];
    char file_type[256];
    uint32 flags; // B_SINGLE_LAUNCH is 0
    // major, middle, minor, variety (5: final), internal
    uint32 version[5];
    char short_info[64];
    char long_info[256];
    uint32 system_version[5];
    // The supported types, one after the other, each NUL-terminated; an empty first string
    // ends the list (all zero: none).
    char supported_types[256];
    uint8 palette[256][3];
    uint8 large_icon[32 * 32];
    uint8 mini_icon[16 * 16];
};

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

// The record of `resources`; an icon left empty is transparent throughout. B_BAD_VALUE when a
// string, the list of supported types or an icon does not fit its field, or there is no
// signature.
status_t MakeAppResourcesRecord(const AppResources& resources, app_resources_record* record);

} // namespace platform
