// An application's resources as its image carries them: one fixed-size record in the image's
// ELF section B_APP_RESOURCES_SECTION, read by the desktop without loading the image.
//
// Strings are NUL-terminated UTF-8 in their fields. Numbers are in the host's byte order.
// Icons are 8-bit indexed, rows top to bottom, through the record's own palette of 256 RGB
// triples; the index B_TRANSPARENT_ICON_INDEX is transparent.
#pragma once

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
